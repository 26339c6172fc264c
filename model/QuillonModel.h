// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// What Quillon's processor, its editor and its LV2 user interface share: the
// parameter indices, the shape reader, the identifiers and the rate of the
// gain trace.  Names no host adapter and no editor, so that every build can
// include it without taking a side.

namespace quillon {

// A new parameter goes after all existing ones, just before kNumParams: stored
// states (ClassInfo, LV2 state, presets) are the values in index order, and the
// Audio Unit's parameter IDs and the LV2 ports are these indices.
// tests/host_lv2/released_ports.txt holds the released list.
enum ParamIndex : int {
  kAttackTime = 0,
  kDecayTime = 1,
  kSustainLevel = 2,
  kReleaseTime = 3,
  kVelocity = 4,
  kAttackShape = 5,
  kReleaseShape = 6,
  kBottomLevel = 7,
  kInverse = 8,
  kAftertouch = 9,
  kTrigger = 10,
  kReset = 11,
  kAttackTimeX10 = 12,
  kDecayTimeX10 = 13,
  kReleaseTimeX10 = 14,
  kNumParams = 15,
};

inline constexpr const char* kBundleID = "com.KorvelSound.audiounit.Quillon";
inline constexpr const char* kCocoaViewClass = "Quillon_View";
// The LV2 plug-in's URI, its one place: sessions and presets refer to it, so
// it never changes.  The user interface's URI is the plug-in's with "#ui".
#define QUILLON_PLUGIN_URI "urn:korvel-sound:quillon"
inline constexpr const char* kURI = QUILLON_PLUGIN_URI;
inline constexpr const char* kUIURI = QUILLON_PLUGIN_URI "#ui";
inline constexpr const char* kLicenseURI = "http://opensource.org/licenses/isc";
inline constexpr const char* kMakerHomepage = "https://www.example.com/korvel-sound/";

// Values per second of the gain trace: the signal display's 256 columns
// span two seconds.  The processor down-samples to it whether the trace is
// drawn in the same process or sent to a user interface elsewhere.
inline constexpr double kTraceValuesPerSecond = 128.0;

// The raw value of a shape parameter truncated toward zero.  Values far
// outside the range (never produced by the parameter model) map to an
// out-of-range shape rather than reaching an undefined conversion.
constexpr int ShapeOf(double raw) {
  if (!(raw > -2.0)) return -1;
  if (raw >= 3.0) return 3;
  return static_cast<int>(raw);
}

}  // namespace quillon
