// A stand-in module for the demo until the emulator plays whole modules: answers Tarkal and Modbus
// RTU on a virtual line published at the given path, with a model code, serial number and settings.
#include <csignal>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "tests/support/scripted_responder.h"

namespace {
volatile std::sig_atomic_t Stop = 0;
void OnSignal(int) { Stop = 1; }
}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PATH [tarkal|modbus]\n", argv[0]);
        return 2;
    }
    const bool modbus = argc > 2 && std::string(argv[2]) == "modbus";
    zevo::test::TScriptedModule module;
    module.SetValue(0, 0, 1041);             // model word
    module.SetValue(0, 1, 1246);             // serial number
    module.SetValue(0, 2, 0xFF);             // object word
    module.SetValue(0, 3, 0x00000601);       // address 1, 9600 baud, Tarkal
    module.SetValue(0, 100, 0x01020003);     // firmware version
    zevo::test::TScriptedResponder responder(module, modbus, argv[1]);
    if (!responder.Ok()) {
        std::fprintf(stderr, "cannot create the virtual line: %s\n", responder.LastError().c_str());
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("module at address 1 answering %s on %s\n", modbus ? "Modbus RTU" : "Tarkal", argv[1]);
    std::fflush(stdout);
    while (!Stop) pause();
    return 0;
}
