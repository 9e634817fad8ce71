// The help popups of the four screens that explain themselves: what each
// shows, page by page, and when. Every text is a string-table key; the
// frames are points on the 320 x 480 card. Each function lays the popup
// over screen (the help video, where there is one, over controller: the
// whole window) and returns it; the popup deletes itself when closed, so
// a caller keeps no pointer to it beyond the call.
#pragma once

class Popup;
class QWidget;

// Manual painting: two pages; while "ShowPaintingHelp" is on (else null).
Popup* showPaintingHelpPopup(QWidget* screen, QWidget* controller);

// Smart selection: the help video and six pages. Automatic (forced false):
// only while "ShowStrokingHelp" is on, with the do-not-show-again box on
// the last page. From the help button (forced): always, without the box,
// so closing it leaves the key as it was.
Popup* showStrokingHelpPopup(QWidget* screen, QWidget* controller, bool forced);

// Pair alignment: one page; while "ShowCalibHelp" is on (else null).
Popup* showCalibHelpPopup(QWidget* screen, QWidget* controller);

// The two-shot camera: one page, built but not shown, so that the camera
// can show it with the close handler that opens the picker; null while
// "ShowTwoShotHelp" is off.
Popup* createTwoshotHelpPopup(QWidget* view, QWidget* controller);
