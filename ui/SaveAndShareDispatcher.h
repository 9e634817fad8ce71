// Where the effect screen hands its save and share commands (600 to 606):
// ShareHelper in the application, a recorder in tests.
#pragma once

class SaveAndShareDispatcher {
public:
    virtual ~SaveAndShareDispatcher() = default;
    virtual void onCommand(int tag) = 0;
};
