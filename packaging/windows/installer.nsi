; The per-user installer: no administrator rights (the manifest asks for asInvoker), the program
; in %LOCALAPPDATA%\Programs\<product>, a Start-menu shortcut, an uninstaller and the Add/Remove
; Programs entry under HKCU, keyed by the identifier so that a newer version replaces the entry.
; The user's data folder (%LOCALAPPDATA%\<identifier>) belongs to the program: the uninstaller
; leaves it alone. A page (or /AUTOSTART=1 on a silent run) adds a start at the user's sign-in,
; an HKCU Run entry named after the identifier; /AUTOSTART=0 takes it away, and without either an
; upgrade keeps what the installed version had.
;
; Defined by build_installer.sh: PRODUCT_NAME, EXECUTABLE_NAME, VERSION, VERSION_QUAD, IDENTIFIER,
; COMPANY_NAME, ICON_FILE, PAYLOAD_DIR (the executable and what ships beside it), OUTPUT_FILE;
; optionally BOOTSTRAPPER (the WebView2 Evergreen bootstrapper) and SIGN_COMMAND.

Unicode true
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma
ManifestSupportedOS all

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include nsDialogs.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
!define UNINSTALLER "Uninstall ${PRODUCT_NAME}.exe"
!define PROGRAM "${EXECUTABLE_NAME}.exe"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; The runtime's client key, per machine (64-bit and 32-bit registry views) and per user.
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_PAGE "https://developer.microsoft.com/en-us/microsoft-edge/webview2/"

!ifdef SIGN_COMMAND
  !finalize '${SIGN_COMMAND} "%1"'
  !uninstfinalize '${SIGN_COMMAND} "%1"'
!endif

Name "${PRODUCT_NAME}"
OutFile "${OUTPUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT_NAME}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT_NAME}"
VIAddVersionKey /LANG=0 "CompanyName" "${COMPANY_NAME}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT_NAME} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${COMPANY_NAME}"

Var finish_text
Var autostart
Var autostart_box

!define MUI_ICON "${ICON_FILE}"
!define MUI_UNICON "${ICON_FILE}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_TEXT "$finish_text"
!insertmacro MUI_PAGE_DIRECTORY
Page custom autostart_page autostart_page_leave
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The start at sign-in: /AUTOSTART=1 or /AUTOSTART=0 when given, else whether the installed
; version has its Run entry.
Function .onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/AUTOSTART=" $1
  ${If} ${Errors}
    ReadRegStr $1 HKCU "${RUN_KEY}" "${IDENTIFIER}"
    ${If} $1 != ""
      StrCpy $1 1
    ${EndIf}
  ${EndIf}
  ${If} $1 == 1
    StrCpy $autostart 1
  ${Else}
    StrCpy $autostart 0
  ${EndIf}
FunctionEnd

Function autostart_page
  !insertmacro MUI_HEADER_TEXT "Start at sign-in" \
    "Choose whether ${PRODUCT_NAME} opens when you sign in to Windows."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateCheckbox} 0 0 100% 12u "Start ${PRODUCT_NAME} when I sign in"
  Pop $autostart_box
  ${If} $autostart == 1
    ${NSD_Check} $autostart_box
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function autostart_page_leave
  ${NSD_GetState} $autostart_box $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $autostart 1
  ${Else}
    StrCpy $autostart 0
  ${EndIf}
FunctionEnd

; Leaves the installed runtime's version in $0, or "" when there is none ("0.0.0.0" counts as
; none, as the runtime's own installer leaves it after an uninstall).
Function webview2_version
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKLM "SOFTWARE\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == "0.0.0.0"
    StrCpy $0 ""
  ${EndIf}
FunctionEnd

; A running instance keeps its executable open, and Windows replaces or deletes no file in use:
; the user is asked to close it first (its handoff window, named after the identifier, tells that
; it runs); a silent run stops with exit status 2 instead.
!macro close_running_instance un
  Function ${un}close_running_instance
    ${Do}
      FindWindow $0 "${IDENTIFIER}-sic" "${IDENTIFIER}-siw"
      ${If} $0 = 0
        Return
      ${EndIf}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "${PRODUCT_NAME} is running. Close it, then choose Retry." /SD IDCANCEL IDRETRY retry
      SetErrorLevel 2
      Quit
      retry:
    ${Loop}
  FunctionEnd
!macroend
!insertmacro close_running_instance ""
!insertmacro close_running_instance "un."

Section "-${PRODUCT_NAME}"
  SetShellVarContext current
  Call close_running_instance
  SetOutPath "$INSTDIR"
  File /r "${PAYLOAD_DIR}\*.*"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT_NAME}.lnk" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${COMPANY_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
  ${If} $autostart == 1
    WriteRegStr HKCU "${RUN_KEY}" "${IDENTIFIER}" '"$INSTDIR\${PROGRAM}"'
  ${Else}
    DeleteRegValue HKCU "${RUN_KEY}" "${IDENTIFIER}"
  ${EndIf}

  Call webview2_version
!ifdef BOOTSTRAPPER
  ${If} $0 == ""
    DetailPrint "Installing the Microsoft Edge WebView2 Runtime"
    InitPluginsDir
    File "/oname=$PLUGINSDIR\MicrosoftEdgeWebview2Setup.exe" "${BOOTSTRAPPER}"
    ExecWait '"$PLUGINSDIR\MicrosoftEdgeWebview2Setup.exe" /silent /install'
    Call webview2_version
  ${EndIf}
!endif
  ${If} $0 == ""
    StrCpy $finish_text "${PRODUCT_NAME} is installed, but it needs the Microsoft Edge WebView2 \
      Runtime, which is not installed on this computer.$\r$\n$\r$\nInstall the runtime from \
      ${WEBVIEW2_PAGE} and then start ${PRODUCT_NAME} from the Start menu."
  ${Else}
    StrCpy $finish_text "${PRODUCT_NAME} is installed. Start it from the Start menu."
  ${EndIf}
SectionEnd

; Only what the installer put there: never the folder's other files, never the data folder.
Section "Uninstall"
  SetShellVarContext current
  Call un.close_running_instance
  !include "${PAYLOAD_LIST}"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT_NAME}.lnk"
  DeleteRegValue HKCU "${RUN_KEY}" "${IDENTIFIER}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
