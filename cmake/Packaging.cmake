# Installation layout and the Debian package (`make package`).
#
# The program, its render helper, Languages/ and license.txt live together in
# a private folder (they find each other beside the program); a link in bin/
# puts the program on the PATH. Desktop entry, icons, metainfo, manual page and
# the Debian documents go where the desktop and dpkg look for them.

set(PEELMARK_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/resources/packaging)
set(PEELMARK_APP_ID example.tarnelo.Peelmark)

# bin/peelmark -> ../lib/peelmark/peelmark
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
file(CREATE_LINK ../${PEELMARK_INSTALL_DIR}/peelmark ${CMAKE_BINARY_DIR}/packaging/peelmark SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/packaging/peelmark DESTINATION bin)

install(FILES ${PEELMARK_PACKAGING_DIR}/${PEELMARK_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${PEELMARK_PACKAGING_DIR}/${PEELMARK_APP_ID}.metainfo.xml DESTINATION share/metainfo)

# The application icon: the drawing itself, and the bitmap sizes that desktops
# look for first, rendered from it at build time.
set(icon_svg ${PROJECT_SOURCE_DIR}/resources/images/peelmark.svg)
install(FILES ${icon_svg} DESTINATION share/icons/hicolor/scalable/apps)
find_program(RSVG_CONVERT rsvg-convert)
find_program(GZIP gzip REQUIRED)
set(packaging_outputs)
if(RSVG_CONVERT)
  foreach(size 16 22 24 32 48 64 128 256)
    set(png ${CMAKE_BINARY_DIR}/packaging/icons/${size}/peelmark.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging/icons/${size}
        COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${icon_svg}
        DEPENDS ${icon_svg} VERBATIM)
    list(APPEND packaging_outputs ${png})
    install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps)
  endforeach()
endif()

# Manual page and changelog, compressed without a time stamp.
set(man_gz ${CMAKE_BINARY_DIR}/packaging/peelmark.1.gz)
add_custom_command(OUTPUT ${man_gz}
    COMMAND ${GZIP} -9 -n -c ${PEELMARK_PACKAGING_DIR}/peelmark.1 > ${man_gz}
    DEPENDS ${PEELMARK_PACKAGING_DIR}/peelmark.1 VERBATIM)
configure_file(${PEELMARK_PACKAGING_DIR}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
set(changelog_gz ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
    COMMAND ${GZIP} -9 -n -c ${CMAKE_BINARY_DIR}/packaging/changelog > ${changelog_gz}
    DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog VERBATIM)
list(APPEND packaging_outputs ${man_gz} ${changelog_gz})
add_custom_target(peelmark_packaging_files ALL DEPENDS ${packaging_outputs})
install(FILES ${man_gz} DESTINATION share/man/man1)
install(FILES ${PEELMARK_PACKAGING_DIR}/copyright ${changelog_gz} DESTINATION share/doc/peelmark)

# --- the Debian package ---
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME peelmark)
set(CPACK_PACKAGE_VENDOR "${PEELMARK_COMPANY_NAME}")
# The version of the program's own version record, so the two never disagree.
set(CPACK_PACKAGE_VERSION "${PEELMARK_FILE_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn HTML into plain text")
# The summary above is the first line; this is the extended description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Peelmark is a desktop program that turns HTML into plain text: paste, type,
drop or load a page, press Strip HTML, and the text appears with its word
count. It strips with regular expressions, with a character scan, by
rendering through a real browser engine (Qt WebEngine), or minifies the HTML
instead. It converts many files at once, and one file from the command line.")
set(CPACK_PACKAGE_CONTACT "TARNELO <support@tarnelo.example>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "TARNELO <support@tarnelo.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tarnelo.example/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Dependencies computed from the binaries by dpkg-shlibdeps, not listed by hand;
# libcurl is loaded at run time (only when the program posts to its service),
# so the binaries do not name it; Qt's own translations (standard buttons and
# dialogs in the user's language) are data files that no binary names either.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.85), qt6-translations-l10n, bubblewrap")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build/;/\\\\.git/")
include(CPack)
