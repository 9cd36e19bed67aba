# The Debian package: `cpack` in the build folder writes t55console_VERSION-RELEASE_amd64.deb with
# the three programs (stripped), their man pages, bash completion, the desktop entry and icon, the
# Wireshark dissector, the systemd unit of the watch, and the copyright and changelog files
# Debian's policy asks for.

# The package's own revision: raised when only the packaging changes.
set(T55_DEB_RELEASE 1 CACHE STRING "Debian revision of the package")

set(t55_docdir ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})
set(t55_packaging ${PROJECT_SOURCE_DIR}/packaging)

# Debian keeps man pages and changelogs compressed, and without the time stamp gzip puts in, so
# the same sources give the same package.
find_program(T55_GZIP gzip REQUIRED)
function(t55_gzip_file source output)
    add_custom_command(OUTPUT ${output}
        COMMAND ${T55_GZIP} -9nc ${source} > ${output}
        DEPENDS ${source}
        COMMENT "Compressing ${source}"
        VERBATIM)
endfunction()

set(t55_man_pages t55ctl.1 t55sim.1)
if(T55_WITH_QT)
    list(APPEND t55_man_pages t55console.1)
endif()
set(t55_packed)
foreach(page IN LISTS t55_man_pages)
    t55_gzip_file(${PROJECT_SOURCE_DIR}/docs/man/${page} ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
    list(APPEND t55_packed ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

configure_file(${t55_packaging}/deb/changelog.Debian.in
    ${CMAKE_CURRENT_BINARY_DIR}/deb/changelog.Debian @ONLY)
t55_gzip_file(${CMAKE_CURRENT_BINARY_DIR}/deb/changelog.Debian
    ${CMAKE_CURRENT_BINARY_DIR}/deb/changelog.Debian.gz)
list(APPEND t55_packed ${CMAKE_CURRENT_BINARY_DIR}/deb/changelog.Debian.gz)
t55_gzip_file(${PROJECT_SOURCE_DIR}/README.md ${CMAKE_CURRENT_BINARY_DIR}/deb/README.md.gz)
list(APPEND t55_packed ${CMAKE_CURRENT_BINARY_DIR}/deb/README.md.gz)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/man ${CMAKE_CURRENT_BINARY_DIR}/deb)
# Part of `all`, so that the install step that cpack runs finds them made.
add_custom_target(t55_packed_docs ALL DEPENDS ${t55_packed})

install(FILES ${CMAKE_CURRENT_BINARY_DIR}/deb/changelog.Debian.gz ${t55_packaging}/deb/copyright
    DESTINATION ${t55_docdir})

# The README (compressed, as Debian keeps documentation) and the examples it points to.
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/deb/README.md.gz DESTINATION ${t55_docdir})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/examples/ DESTINATION ${t55_docdir}/examples
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

install(FILES ${t55_packaging}/deb/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${PROJECT_NAME})

install(FILES ${t55_packaging}/completion/t55ctl ${t55_packaging}/completion/t55sim
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# t55ctl watch as a service, where Debian's systemd looks for units. The package has no scripts:
# the unit stays disabled until a site enables it. Its ExecStart names /usr/bin/t55ctl, where
# the package puts the program. Only a t55ctl built with Qt has the watch.
if(T55_WITH_QT)
    install(FILES ${t55_packaging}/systemd/t55ctl-watch.service
        DESTINATION lib/systemd/system)
endif()

# Wireshark 4.0 on Debian loads every .lua file of its global Lua plugin folder at start
# (`tshark -G folders` names it): below the multiarch library folder, which CMAKE_INSTALL_LIBDIR
# names only when the build's own prefix is /usr, while the package always installs under /usr.
if(CMAKE_LIBRARY_ARCHITECTURE)
    set(t55_wireshark_lua_dir lib/${CMAKE_LIBRARY_ARCHITECTURE}/wireshark/plugins)
else()
    set(t55_wireshark_lua_dir lib/wireshark/plugins)
endif()
set(T55_WIRESHARK_LUA_DIR ${t55_wireshark_lua_dir}
    CACHE STRING "Wireshark's global Lua plugin folder, below the install prefix")
install(FILES ${PROJECT_SOURCE_DIR}/tools/wireshark/t55console.lua
    DESTINATION ${T55_WIRESHARK_LUA_DIR})

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "t55console developers")
set(CPACK_PACKAGE_CONTACT "t55console maintainers <maintainers@users.noreply.c-seed-66205e60.example>")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${T55_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the libraries do not name: a font with the window's Chinese texts, and Qt's SVG plugins
# (loaded at run time) that draw the program's icon. The libraries' own are added to these.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei | fonts-noto-cjk, libqt6svg6")
# t55ctl's and t55sim's completion scripts are loaded by the bash-completion package.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wireshark | tshark")
# cpack puts the summary first and starts each line of the description with a space.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console for Ethernet T5557/T5567/T5577 card readers")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The readers read and write 125 kHz T5557, T5567 and T5577 cards and speak
UDP only. t55console is a Qt desktop console: it finds the readers on the
local network and changes their network settings, shows and acknowledges
card-swipe, keypad and card-leave reports, drives a reader's buzzer, relays
and display, sets its clock and administrator password, and reads and writes
the blocks of a card lying on a reader. Its window is in Chinese or English.
.
The package also holds t55ctl, a command line that decodes captured
datagrams, builds and sends the console's commands, searches for readers and
watches them without a window, and t55sim, virtual readers on real sockets
for trying the console without hardware; with man pages, bash completion and
a Wireshark dissector for the readers' datagrams.")
include(CPack)
