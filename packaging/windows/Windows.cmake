# The Windows build: the console's icon and version in its .exe, and the target that packs the
# programs with Qt and the runtime into an installer and a zip (packaging/windows/package.sh).
if(TARGET t55console)
    enable_language(RC)
    set(T55_WINDOWS_ICON ${CMAKE_CURRENT_LIST_DIR}/t55console.ico)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/t55console.rc.in
        ${CMAKE_CURRENT_BINARY_DIR}/packaging/t55console.rc @ONLY)
    target_sources(t55console PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/packaging/t55console.rc)
    # A window program: no console window opens beside it when started from Explorer.
    set_target_properties(t55console PROPERTIES WIN32_EXECUTABLE ON)

    add_custom_target(windows-package
        COMMAND ${CMAKE_CURRENT_LIST_DIR}/package.sh ${CMAKE_BINARY_DIR} ${QT6_INSTALL_PREFIX}
            ${SQLITE3_PREFIX} ${PROJECT_VERSION}
        DEPENDS t55console t55ctl t55sim
        COMMENT "Packing t55console-${PROJECT_VERSION}-setup.exe and -win64.zip"
        USES_TERMINAL VERBATIM)
endif()
