#pragma once
// Pictures of the main window. Commands and list rows ask for an icon by role; the desktop's
// icon theme answers first and the Adwaita icons bundled in the resources are the fallback.
// The application icon and the tray frames are the program's own drawings.
// GUI thread only (QIcon / QPixmap).
#include <QIcon>
#include <QList>

namespace zd::ui {

// Loads the bundled resources; call once before the first icon is asked for (TfMain does).
void InitIconResources();

// An icon of the desktop theme by its freedesktop name, else the bundled copy, else empty.
QIcon ThemeIcon(const QString& name);

// The shared image list of the folder tree, the file list and the upload list, by its fixed
// index (folder 0, root 3, file 4, extensions 7..45, upload states 46..49, pencil 52).
QIcon ImageListIcon(int index);

// The icons of the rename and delete columns of the file list.
QIcon RenameColumnIcon();
QIcon DeleteColumnIcon();

// The application icon (src/ui/icons/zoroduzo.svg).
QIcon AppIcon();

// The six frames of the tray icon: frame 0 is the idle picture, 1..5 turn while uploading.
QList<QIcon> TrayFrames();

// Where the licence notice of the bundled icon theme is ("" when it was not bundled).
QString IconLicenceResource();

}  // namespace zd::ui
