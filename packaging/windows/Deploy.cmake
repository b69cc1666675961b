# The folder that runs on Windows as it is: the program, the Qt libraries and
# plugins it loads, the MinGW runtime, and the licences. `cmake --install`
# makes it; scripts/windows-package strips it, zips it and wraps it in the
# installer.
install(TARGETS quenlith RUNTIME DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets> DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)

# Qt's own texts in Chinese (the translations are the same files on every
# platform: Debian's qt6-translations-l10n).
foreach(language zh_CN zh_TW)
  set(qm /usr/share/qt6/translations/qtbase_${language}.qm)
  if(NOT EXISTS ${qm})
    message(FATAL_ERROR "${qm} is missing: apt-get install qt6-translations-l10n")
  endif()
  install(FILES ${qm} DESTINATION translations)
endforeach()

# The compiler's own runtime: C++ library, GCC support (SEH on x86-64, DWARF
# unwinding on 32-bit x86) and POSIX threads.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(gcc_runtime libgcc_s_seh-1.dll)
else()
  set(gcc_runtime libgcc_s_dw2-1.dll)
endif()
foreach(dll libstdc++-6.dll ${gcc_runtime} libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "The MinGW runtime library ${dll} was not found beside ${CMAKE_CXX_COMPILER}")
  endif()
  get_filename_component(path "${path}" REALPATH)
  install(FILES "${path}" DESTINATION .)
endforeach()

# Licences: the program's, and Qt's (LGPL-3.0, with the GPL-3.0 it builds
# on) with the notices of the libraries bundled into Qt's DLLs, and a note
# naming the Qt source used.
get_target_property(qt_core_location Qt6::Core IMPORTED_LOCATION_RELEASE)
if(NOT qt_core_location)
  get_target_property(qt_core_location Qt6::Core IMPORTED_LOCATION)
endif()
get_filename_component(qt_prefix "${qt_core_location}" DIRECTORY)
get_filename_component(qt_prefix "${qt_prefix}" DIRECTORY)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
if(EXISTS "${qt_prefix}/licenses/LGPL-3.0-only.txt")
  install(FILES "${qt_prefix}/licenses/LGPL-3.0-only.txt" "${qt_prefix}/licenses/GPL-3.0-only.txt"
          DESTINATION licenses/Qt)
  install(DIRECTORY "${qt_prefix}/licenses/3rdparty/" DESTINATION licenses/Qt/3rdparty)
  file(READ "${qt_prefix}/quenlith-qt-key.txt" qt_key)
  string(REGEX MATCH "^qt6-base [^\n]*" QUENLITH_QT_SOURCE "${qt_key}")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/QT-NOTICE.txt.in ${CMAKE_CURRENT_BINARY_DIR}/QT-NOTICE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/QT-NOTICE.txt DESTINATION licenses/Qt)
else()
  message(WARNING "Qt at ${qt_prefix} carries no licence texts; build it with scripts/windows-qt to ship it")
endif()
