/*
 * Reads and sets the mute state of the default playback device through Core Audio. Each call
 * builds a fresh chain (device enumerator, default render endpoint, its volume interface) and
 * releases it on return; AudioApartment enters the multithreaded COM apartment that these calls
 * need on the thread.
 */
#include "sys/audio.h"

#include <windows.h>
#include <endpointvolume.h>
#include <mmdeviceapi.h>

#include <cstdint>
#include <memory>

#include "sys/win_error.h"

namespace vovodive::sys {
namespace {

constexpr GUID CLSID_DEVICE_ENUMERATOR{0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
constexpr GUID IID_DEVICE_ENUMERATOR{0xA95664D2, 0x9614, 0x4F35, {0xA7, 0x46, 0xDE, 0x8D, 0xB6, 0x36, 0x17, 0xE6}};
constexpr GUID IID_ENDPOINT_VOLUME{0x5CDF2C82, 0x841E, 0x4546, {0x97, 0x22, 0x0C, 0xF7, 0x40, 0x78, 0x22, 0x9A}};

// The event context of our own mute changes: no particular one.
constexpr GUID NO_EVENT_CONTEXT{};

// Deleter that hands a COM interface back with Release, so a ComPtr releases it once when it
// leaves scope.
struct ComRelease {
  void operator()(IUnknown* object) const { object->Release(); }
};
template <typename Interface>
using ComPtr = std::unique_ptr<Interface, ComRelease>;

std::string failure(const char* step, HRESULT result) {
  return std::string{step} + ": " + hresult_error_text(static_cast<std::uint32_t>(result), system_message);
}

// The interface a call handed out, owned from the start so that it is released on every path.
template <typename Interface>
std::expected<ComPtr<Interface>, std::string> obtained(const char* step, HRESULT result, Interface* raw) {
  // Takes ownership before checking the result, so an interface handed out along with a failing
  // code is still released.
  ComPtr<Interface> owned{raw};
  if (FAILED(result)) return std::unexpected(failure(step, result));
  if (!owned) return std::unexpected(std::string{step} + ": no interface");
  return owned;
}

// Needs COM entered on the calling thread. Nothing is kept: the default device may change.
std::expected<ComPtr<IAudioEndpointVolume>, std::string> default_endpoint_volume() {
  IMMDeviceEnumerator* raw_enumerator = nullptr;
  HRESULT result = CoCreateInstance(CLSID_DEVICE_ENUMERATOR, nullptr, CLSCTX_INPROC_SERVER, IID_DEVICE_ENUMERATOR,
                                    reinterpret_cast<void**>(&raw_enumerator));
  auto enumerator = obtained("CoCreateInstance(MMDeviceEnumerator)", result, raw_enumerator);
  if (!enumerator) return std::unexpected(enumerator.error());

  IMMDevice* raw_device = nullptr;
  result = (*enumerator)->GetDefaultAudioEndpoint(eRender, eConsole, &raw_device);
  auto device = obtained("GetDefaultAudioEndpoint", result, raw_device);
  // The enumerator and the device are released when this function returns; only the volume
  // interface goes back to the caller.
  if (!device) return std::unexpected(device.error());

  IAudioEndpointVolume* raw_volume = nullptr;
  result = (*device)->Activate(IID_ENDPOINT_VOLUME, CLSCTX_INPROC_SERVER, nullptr, reinterpret_cast<void**>(&raw_volume));
  return obtained("IMMDevice::Activate(IAudioEndpointVolume)", result, raw_volume);
}

}  // namespace

// S_FALSE, for a thread already in this apartment, also counts as entered and so is balanced by
// CoUninitialize; a thread already in the other apartment model fails here and is left as it was.
AudioApartment::AudioApartment() : entered(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}

AudioApartment::~AudioApartment() {
  if (entered) CoUninitialize();
}

std::expected<bool, std::string> output_muted() {
  auto volume = default_endpoint_volume();
  if (!volume) return std::unexpected(volume.error());
  BOOL muted = FALSE;
  if (const HRESULT result = (*volume)->GetMute(&muted); FAILED(result))
    return std::unexpected(failure("IAudioEndpointVolume::GetMute", result));
  // The Windows BOOL is compared with FALSE rather than cast, so any nonzero value reads as muted.
  return muted != FALSE;
}

std::expected<void, std::string> set_output_muted(bool muted) {
  auto volume = default_endpoint_volume();
  if (!volume) return std::unexpected(volume.error());
  if (const HRESULT result = (*volume)->SetMute(muted ? TRUE : FALSE, &NO_EVENT_CONTEXT); FAILED(result))
    return std::unexpected(failure("IAudioEndpointVolume::SetMute", result));
  return {};
}

}  // namespace vovodive::sys
