# Installing the game where Debian puts games (prefix /usr):
#   games/wingless                       the launcher: starts the game in its content directory
#   lib/games/wingless/wingless          the program
#   share/games/wingless/                the pictures and levels (the game's working directory)
#   share/applications/wingless.desktop  the desktop entry
#   share/icons/hicolor/NxN/apps/wingless.png, share/man/man6/wingless.6.gz, share/doc/wingless/
# The launcher finds the rest from where it sits, so a copy installed under DESTDIR runs too.
# `cpack -G DEB` (scripts/package.sh) builds wingless_VERSION_amd64.deb from the same rules.

set(WINGLESS_VERSION 1.0.0)
set(WINGLESS_DIST ${CMAKE_SOURCE_DIR}/dist)
set(WINGLESS_DIST_OUT ${CMAKE_BINARY_DIR}/dist)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Icons: the fly's art drawn by the picture generator at each size.
set(WINGLESS_ICON_SIZES 32 48 128 256)
set(WINGLESS_ICONS)
foreach(size IN LISTS WINGLESS_ICON_SIZES)
  list(APPEND WINGLESS_ICONS ${WINGLESS_DIST_OUT}/wingless-${size}.png)
endforeach()
add_custom_command(
  OUTPUT ${WINGLESS_ICONS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${WINGLESS_DIST_OUT}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:wingless-artgen>
          --icons ${WINGLESS_DIST_OUT} ${WINGLESS_ART_PALETTE} ${WINGLESS_ART_MAPS}
  DEPENDS wingless-artgen ${WINGLESS_ART_PALETTE} ${WINGLESS_ART_MAPS}
  COMMENT "Drawing the icons"
  VERBATIM)

# The manual page and the changelog, compressed as Debian wants them (-n: no name or time
# inside, so two builds are byte-identical).
set(WINGLESS_GZIPPED)
foreach(file wingless.6 changelog)
  add_custom_command(
    OUTPUT ${WINGLESS_DIST_OUT}/${file}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${WINGLESS_DIST_OUT}
    COMMAND ${CMAKE_COMMAND} -E copy ${WINGLESS_DIST}/${file} ${WINGLESS_DIST_OUT}/${file}
    COMMAND gzip -9nf ${WINGLESS_DIST_OUT}/${file}
    DEPENDS ${WINGLESS_DIST}/${file}
    VERBATIM)
  list(APPEND WINGLESS_GZIPPED ${WINGLESS_DIST_OUT}/${file}.gz)
endforeach()
add_custom_target(dist ALL DEPENDS ${WINGLESS_ICONS} ${WINGLESS_GZIPPED})

# Relocations read-only before the game starts (Debian's hardening).
target_link_options(wingless PRIVATE -Wl,-z,relro,-z,now)

install(PROGRAMS ${WINGLESS_DIST}/wingless.sh DESTINATION games RENAME wingless)
install(TARGETS wingless RUNTIME DESTINATION lib/games/wingless)
install(FILES ${WINGLESS_CONTENT_DIR}/datafile.dat ${WINGLESS_CONTENT_DIR}/sounds.dat ${WINGLESS_LOOSE_CONTENT} ${WINGLESS_LEVEL_OUTPUTS}
        DESTINATION share/games/wingless)
install(FILES ${WINGLESS_DIST}/wingless.desktop DESTINATION share/applications)
foreach(size IN LISTS WINGLESS_ICON_SIZES)
  install(FILES ${WINGLESS_DIST_OUT}/wingless-${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME wingless.png)
endforeach()
install(FILES ${WINGLESS_DIST_OUT}/wingless.6.gz DESTINATION share/man/man6)
install(FILES ${WINGLESS_DIST}/copyright ${WINGLESS_DIST_OUT}/changelog.gz
        DESTINATION share/doc/wingless)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wingless)
set(CPACK_PACKAGE_VERSION ${WINGLESS_VERSION})
set(CPACK_PACKAGE_CONTACT "Wingless maintainers <maintainers@users.noreply.c-seed-a2178a7f.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "platform game with a fly that cannot fly")
# The long description; CPack puts the summary above it.
set(CPACK_PACKAGE_DESCRIPTION "Wingless is a small 2D platform game for one player. You steer a fly whose
wings do not work through eight levels: walk, jump, cling to walls and jump
off them, take each level's key and touch the door to go on, and never fall
off the screen or touch a robot.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# x11-utils: xmessage shows the game's message boxes. The libraries come from dpkg-shlibdeps
# (dpkg-dev) with their versions; without it they are named here.
find_program(WINGLESS_SHLIBDEPS dpkg-shlibdeps)
if(WINGLESS_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "x11-utils")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "liballegro4.4, libc6, libgcc-s1, libstdc++6, x11-utils")
endif()
include(CPack)
