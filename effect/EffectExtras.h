#pragma once
#include <cstdint>
#include <string>

namespace doziza_effect {

// What an effect offers its editor beside host parameters: the light of its noise gate and the
// player's cabinet response file. The editor finds it on the effect by dynamic_cast; an effect
// without these simply does not derive from it.
class IEffectExtras {
  public:
    virtual ~IEffectExtras() = default;

    enum GateLightState : uint32_t { kGateOff = 0, kGateClosed = 1, kGateOpen = 2 };
    // [any thread] What the gate did at the last processed frame.
    virtual uint32_t gateLightState() const = 0;

    // [controller thread] Loads the cabinet response in `path` and makes it the cabinet's
    // source; false with the reason for the player (the cabinet playing stays).
    virtual bool loadResponseFile(const std::string& path, std::string& error) = 0;
    // [controller thread] The loaded response's name (empty: none), and the reason the last load
    // failed (empty after a success).
    virtual std::string responseName() const = 0;
    virtual std::string responseStatus() const = 0;
    // Whether this build can read response files (the Windows build may take them from states
    // only).
    virtual bool readsResponseFiles() const = 0;
};

} // namespace doziza_effect
