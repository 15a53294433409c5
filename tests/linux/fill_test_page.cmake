# The bootstrap page for the window tests: the brand template with the test start address, which
# is a loopback http address (the build's own fill step takes only https start addresses).
cmake_minimum_required(VERSION 3.25)
file(READ "${TEMPLATE}" page)
string(REPLACE "@NAME@" "${NAME}" page "${page}")
string(REPLACE "@ACCENT@" "${ACCENT}" page "${page}")
string(REPLACE "@START@" "${START}" page "${page}")
file(WRITE "${OUTPUT}" "${page}")
