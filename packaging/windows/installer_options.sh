# The options both Windows installer scripts take, read into variables of the same names
# (dashes as underscores; --beside may come again and collects into the array `beside`).
# Sourced by build_installer.sh and build_msi.sh: read_installer_options SCRIPT_NAME "$@".
read_installer_options() {
  local script=$1
  shift
  beside=()
  bootstrapper="" certificate="" key="" strip="" upgrade_code=""
  while [ $# -gt 0 ]; do
    case "$1" in
      --executable-file) exe=$2 ;;
      --output) output=$2 ;;
      --work) work=$2 ;;
      --upgrade-code) upgrade_code=$2 ;;
      --product) product=$2 ;;
      --executable-name) executable_name=$2 ;;
      --version) version=$2 ;;
      --identifier) identifier=$2 ;;
      --company) company=$2 ;;
      --icon) icon=$2 ;;
      --strip) strip=$2 ;;
      --beside) beside+=("$2") ;;
      --bootstrapper) bootstrapper=$2 ;;
      --certificate) certificate=$2 ;;
      --key) key=$2 ;;
      *) echo "$script: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
  done
}
