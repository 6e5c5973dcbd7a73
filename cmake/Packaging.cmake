# Debian packages built by CPack (scripts/package): moheng-client, the
# desktop client with its menu entry and icon, and moheng-server, the
# reference server as a system service (a systemd unit, its options in
# /etc/moheng/moheng-server.conf, data in /var/lib/moheng, the system user
# moheng made by the package's postinst).

# The client reads its settings beside its program: the launcher runs it
# from a folder of each user's own.
install(TARGETS moheng RUNTIME DESTINATION lib/moheng COMPONENT client)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/packaging/client/moheng-launcher
    DESTINATION bin RENAME moheng COMPONENT client)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/client/moheng.desktop
    DESTINATION share/applications COMPONENT client)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/client/moheng.svg
    DESTINATION share/icons/hicolor/scalable/apps COMPONENT client)
# Rendered from moheng.svg (rsvg-convert -w N -h N) for menus that take no SVG.
foreach(size 48 256)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/client/moheng-${size}.png
        DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME moheng.png COMPONENT client)
endforeach()

install(TARGETS moheng-server RUNTIME DESTINATION bin COMPONENT server)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/server/moheng-server.service
    DESTINATION /lib/systemd/system COMPONENT server)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/server/moheng-server.conf
    DESTINATION /etc/moheng COMPONENT server)
install(FILES ${PROJECT_SOURCE_DIR}/server/README.md
    DESTINATION share/doc/moheng-server COMPONENT server)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME moheng)
set(CPACK_PACKAGE_VENDOR "Moheng")
set(CPACK_PACKAGE_CONTACT "Moheng developers <moheng@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL client server)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
# Shared libraries are found by dpkg-shlibdeps; the Qt plugins loaded at run
# time are named by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME moheng-client)
set(CPACK_DEBIAN_CLIENT_DESCRIPTION "墨衡阅卷 client: networked exam marking")
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-image-formats-plugins")
set(CPACK_DEBIAN_CLIENT_PACKAGE_RECOMMENDS "fonts-wqy-microhei, qt6-translations-l10n")
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME moheng-server)
set(CPACK_DEBIAN_SERVER_DESCRIPTION "墨衡阅卷 marking server, run as a system service")
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "libqt6sql6-sqlite, passwd")
set(CPACK_DEBIAN_SERVER_PACKAGE_RECOMMENDS "sqlite3, fonts-wqy-microhei")
# The PostgreSQL driver only for a server whose --db is a postgresql:// URL.
set(CPACK_DEBIAN_SERVER_PACKAGE_SUGGESTS "libqt6sql6-psql, postgresql-client")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/server/postinst
    ${PROJECT_SOURCE_DIR}/packaging/server/prerm
    ${PROJECT_SOURCE_DIR}/packaging/server/postrm
    ${PROJECT_SOURCE_DIR}/packaging/server/conffiles)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
