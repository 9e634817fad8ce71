// Keyboard shortcuts as a screen's table of {key sequence, command tag}: a
// key sends the same tag a toolbar button sends, to the same handler, so a
// key and its button cannot come to do different things.
#pragma once

#include <QString>

#include <functional>
#include <initializer_list>
#include <span>

class QWidget;
class Toolbar;
namespace platform {
class ZoomingScrollView;
}

struct KeyCommand {
    const char* keys; // portable key sequence text, e.g. "Ctrl+Z", "1", "Up"
    int tag;          // the command sent
};

// Makes each row a shortcut of screen's window, live while screen is shown
// and no alert or message box is over it. A key whose tag is a shown button
// of one of bars taps that button (the bar then sends the tag to the screen
// as for a touch); any other key calls onCommand with the tag. The buttons
// of bars get their keys in their tooltips.
void installKeyCommands(QWidget* screen, std::span<const KeyCommand> table, std::function<void(int tag)> onCommand,
                        std::initializer_list<Toolbar*> bars = {});

// + (and =) and - zoom view in and out by steps of 1.5 within its limits,
// under the same conditions as the commands above. Zoom has no button: it is
// pinched, so these keys stand in for the fingers.
void installZoomKeys(QWidget* screen, platform::ZoomingScrollView* view);

// Sees every key command first, with its screen and tag; when it returns
// true the command is taken as done and not carried out. For tests, which
// check the tag a key sends without running what it starts. Null: none.
using KeyCommandObserver = std::function<bool(QWidget* screen, int tag)>;
void setKeyCommandObserver(KeyCommandObserver observer);

// The keys of the rows with tag, as shown to the user ("Ctrl+Z, Ctrl+Y");
// empty when none.
QString keyCommandText(std::span<const KeyCommand> table, int tag);
