// The desktop host: Qt 6 Widgets for the window, menus and dialogs, SDL2 for
// joysticks, a thread for the frame timer, xdg-mime for file associations.
#pragma once

// Creates the Qt application if there is none and installs the desktop host
// for every group. 0, with a message, when there is no display to open a
// window on. Qt may take its own options out of argc/argv.
int UseQtHost(int& argc, char** argv);
// Closes the window and the joysticks and stops the timer.
void CloseQtHost();

// Creates the Qt application if there is none; 0, with a message, when there
// is no display. The module's start (module_qt.cpp).
int StartQtApplication(int& argc, char** argv);

// The virtual-key number of a Qt key (Qt::Key), 0 for keys without one.
int VirtualKeyOf(int qtKey);
