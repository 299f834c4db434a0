# Icons from the desktop's Adwaita theme (Debian package adwaita-icon-theme, installed by
# scripts/install-deps) are copied into the program's resources at configure time, with the
# theme's licence notice, so the program looks the same on a desktop without that theme.
# At run time QIcon::fromTheme prefers the desktop's own theme; these are the fallback.
set(ZD_ICON_THEME_DIR "/usr/share/icons/Adwaita" CACHE PATH "Icon theme copied into the resources")
set(ZD_THEME_ICONS
  legacy/go-previous legacy/go-next legacy/go-up legacy/edit-copy legacy/edit-cut
  legacy/edit-paste legacy/edit-delete legacy/folder-new legacy/view-refresh
  legacy/application-exit legacy/document-open legacy/list-remove legacy/document-send
  legacy/help-browser legacy/web-browser legacy/emblem-default legacy/process-stop
  legacy/accessories-text-editor legacy/appointment-soon legacy/go-top legacy/go-down legacy/go-jump
  places/folder places/folder-remote
  mimetypes/text-x-generic mimetypes/image-x-generic mimetypes/video-x-generic
  mimetypes/audio-x-generic mimetypes/application-x-executable mimetypes/text-html
  mimetypes/x-office-document mimetypes/x-office-spreadsheet mimetypes/x-office-presentation
  mimetypes/package-x-generic)
set(ZD_ICON_OUT ${CMAKE_CURRENT_BINARY_DIR}/theme-icons)
set(ZD_ICON_QRC_BODY "")
foreach(icon ${ZD_THEME_ICONS})
  get_filename_component(base ${icon} NAME)
  foreach(size 16x16 24x24 32x32)
    set(from ${ZD_ICON_THEME_DIR}/${size}/${icon}.png)
    if(EXISTS ${from})
      configure_file(${from} ${ZD_ICON_OUT}/${size}/${base}.png COPYONLY)
      string(APPEND ZD_ICON_QRC_BODY "    <file>${size}/${base}.png</file>\n")
    endif()
  endforeach()
endforeach()
foreach(notice /usr/share/doc/adwaita-icon-theme/copyright)
  if(EXISTS ${notice})
    configure_file(${notice} ${ZD_ICON_OUT}/COPYING-icons.txt COPYONLY)
    string(APPEND ZD_ICON_QRC_BODY "    <file>COPYING-icons.txt</file>\n")
  endif()
endforeach()
file(WRITE ${ZD_ICON_OUT}/theme_icons.qrc.in
  "<RCC>\n  <qresource prefix=\"/theme\">\n${ZD_ICON_QRC_BODY}  </qresource>\n</RCC>\n")
configure_file(${ZD_ICON_OUT}/theme_icons.qrc.in ${ZD_ICON_OUT}/theme_icons.qrc COPYONLY)
qt_add_resources(ZUI_RESOURCES ${ZD_ICON_OUT}/theme_icons.qrc
                 ${CMAKE_CURRENT_SOURCE_DIR}/icons/app_icons.qrc)
