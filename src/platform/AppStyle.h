// The application's style: the platform's own, with one icon made only when
// it is first shown.
#pragma once

#include <QString>

// Sets the application's style before any widget is made: the desktop's
// default style, answering for the menu bar's (and any tool bar's) "more
// items" button an icon that asks the style for its pixels only when the
// button is first drawn. Qt's menu bar asks for that icon in its constructor,
// and making it from its file probes every image format plugin (loading the
// GIF, ICO and JPEG readers and libjpeg) at every start, although the button
// shows only in a window too narrow for its menus. Once per run; later calls
// do nothing.
void UseEditorStyle();

// The style key the application's style was made from ("fusion" …), for
// styles made beside it.
QString EditorStyleKey();
