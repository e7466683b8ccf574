# Run by CPack once it has written the Debian package (CPACK_POST_BUILD_SCRIPTS):
# adds the control field in CPACK_MIREL_CONTROL_FIELD, for which CPack has
# no variable, by unpacking the package and building it again with dpkg-deb.
# Every file in it belongs to root, as CPack made it.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb --raw-extract "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  # The fields are one paragraph: no blank line before the new one.
  file(READ "${tree}/DEBIAN/control" control)
  string(STRIP "${control}" control)
  file(WRITE "${tree}/DEBIAN/control" "${control}\n${CPACK_MIREL_CONTROL_FIELD}\n")
  execute_process(
    COMMAND dpkg-deb --root-owner-group -Zxz --build "${tree}" "${deb}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
