# The Windows release: one ZIP archive, unpacked beside Pegasus Mail.
#
#   vorlix-VERSION-win64/
#     vorlix.exe, vorlix-pkt.exe   the programs (static: nothing else to install)
#     pm-char.*, pm-lmtt.*         the resource files (tools/CMakeLists.txt)
#     README-windows.txt           where the files go and how to start the gateway
#     README.md
#     sample/pmail/                the sample installation, to try it out
install(TARGETS vorlix vorlix-pkt RUNTIME DESTINATION .)
install(FILES packaging/README-windows.txt README.md DESTINATION .)
install(DIRECTORY examples/pmail DESTINATION sample)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME vorlix)
set(CPACK_PACKAGE_VENDOR "Vorlix developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "FidoNet tosser and scanner for Pegasus Mail")
set(CPACK_PACKAGE_FILE_NAME vorlix-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
