# Installation under the prefix (programs, their data, the desktop entry, icons, AppStream
# metainfo, the karaoke MIME type) and the Debian package built from it by CPack.
include(GNUInstallDirs)

install(TARGETS trovela trovela-midi trovela-library RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# What the program reads from its data folder (see ProgramDataFolder).
set(_data ${CMAKE_INSTALL_DATADIR}/trovela)
install(FILES ${PROJECT_SOURCE_DIR}/data/Trovela.ini DESTINATION ${_data})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/help/ DESTINATION ${_data}/help)
install(FILES ${PROJECT_SOURCE_DIR}/data/songs/au-clair-de-la-lune.kar DESTINATION ${_data}/songs)

set(_desktop ${PROJECT_SOURCE_DIR}/data/desktop)
install(FILES ${_desktop}/org.trovela.Trovela.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_desktop}/org.trovela.Trovela.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_desktop}/trovela-karaoke.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${_desktop}/icons/org.trovela.Trovela.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The PNG sizes are rendered from the SVG by scripts/render-icons.sh and kept in the tree.
foreach(_size 16 24 32 48 64 128 256)
    install(FILES ${_desktop}/icons/org.trovela.Trovela-${_size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps
            RENAME org.trovela.Trovela.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/COPYING DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/trovela RENAME copyright)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trovela)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Karaoke player for MIDI and MP3 songs")
set(CPACK_PACKAGE_DESCRIPTION
    "Trovela plays karaoke songs and colours their lyrics in time with the music: MIDI karaoke
files through its own sequencer and a General MIDI synthesizer, MP3 and Ogg songs with
their lyric files. Song folders, catalogues, a jukebox and printed song books.")
set(CPACK_PACKAGE_CONTACT "Trovela developers <trovela@users.noreply.localhost>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/COPYING)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_LICENSE GPL-3.0-or-later)
# Shared libraries from dpkg-shlibdeps; what is loaded at run time by name is listed here: the
# General MIDI SoundFont, GStreamer's decoders for Qt's media player, the lyric font. The song
# requests' HTTP server (and the WebSockets library it is built with) are named as well, so a
# package built where dpkg-shlibdeps cannot see them still declares them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "timgm6mb-soundfont | fluid-soundfont-gm | musescore-general-soundfont, qt6-qpa-plugins, gstreamer1.0-plugins-good, libqt6httpserver6, libqt6websockets6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fluid-soundfont-gm, fonts-comic-neue, fonts-liberation, gstreamer1.0-libav, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "pavucontrol")
include(CPack)
