#pragma once

namespace zevo {

// What a waiting exchange calls between two looks at its queue, so that the front end keeps
// handling its own events: Qt's processEvents in the GUI, the small loop in the CLI, whatever
// a test needs. Must return promptly; it never blocks.
class TEventPump {
public:
    virtual ~TEventPump() = default;
    virtual void ProcessMessages() = 0;
};

// For code that runs without a front end loop.
class TNullPump final : public TEventPump {
public:
    void ProcessMessages() override {}
};

TEventPump& NullPump();

}  // namespace zevo
