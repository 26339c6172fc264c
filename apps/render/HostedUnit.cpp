// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "apps/render/HostedUnit.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/FourCC.h"
#include "host_au/AUCustomProperties.h"
#include "host_au/StreamFormat.h"

namespace {

// Acts as the host of one audio unit: it loads the bundle, opens its component, reads and sets
// parameters and renders block by block. Load comes first, then Prepare, which may be repeated for
// another rate, then Render. Rendering is a pull: Render notes the caller's block in mInput and
// calls the unit, which fetches its input through SupplyInput, and the unit's planar output is
// then converted to the caller's layout. An observer gets the input from inside that callback and
// the output after the unit returns. The destructor undoes whatever part of this was reached.
std::string Status(const char* what, OSStatus status) {
  return std::string(what) + " failed (status " + std::to_string(status) + ")";
}

std::string ToText(CFStringRef string) {
  if (!string) return {};
  const CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
  std::string text(static_cast<size_t>(std::max<CFIndex>(size, 1)), '\0');
  if (!CFStringGetCString(string, text.data(), static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8))
    return {};
  text.resize(std::strlen(text.c_str()));
  return text;
}

// A four-character code given as text ("aumf") or as a number.
bool ReadCode(CFTypeRef value, OSType& code) {
  // A key missing from the dictionary arrives here as null.
  if (!value) return false;
  if (CFGetTypeID(value) == CFStringGetTypeID()) {
    const std::string text = ToText(static_cast<CFStringRef>(value));
    // Counted in UTF-8 bytes, so a four-letter text with an accented letter is refused.
    if (text.size() != 4) return false;
    code = FourCC(text);
    return true;
  }
  if (CFGetTypeID(value) == CFNumberGetTypeID()) {
    // Read as 64 bits so that codes with the top bit set stay positive: 4294967295 is accepted,
    // 4294967296 and -1 are not.
    SInt64 number = 0;
    if (!CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt64Type, &number) || number < 0 ||
        number > 0xFFFFFFFFll)
      return false;
    code = static_cast<OSType>(number);
    return true;
  }
  return false;
}

// A text is a plain number when it parses whole (trailing spaces allowed).
bool IsNumber(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // strtod also accepts "-Inf" and "nan". The finite test rejects these, so ReadParameters keeps
  // "-Inf" as the name of a range's end.
  if (end == text.c_str() || !std::isfinite(value)) return false;
  while (*end == ' ') ++end;
  // Anything left over makes the text a name: "-60" and "-60 " are numbers, "-60 dB" is not.
  return *end == '\0';
}

// An AudioBufferList with room for two buffers.
struct StereoBufferList {
  // AudioBufferList declares only one buffer at its end, so the bytes are counted up to mBuffers
  // plus two entries, aligned as the real type needs.
  alignas(AudioBufferList) unsigned char mBytes[offsetof(AudioBufferList, mBuffers) + 2 * sizeof(AudioBuffer)];
  AudioBufferList* List() { return reinterpret_cast<AudioBufferList*>(mBytes); }
};

// The executable's path as the bundle names it, shown inside the bundle.
std::string ExecutableShown(const std::string& path, const std::string& bundlePath) {
  std::error_code error;
  const std::filesystem::path bundle = std::filesystem::weakly_canonical(bundlePath, error);
  const std::string inside = error ? std::string() : std::filesystem::path(path).lexically_relative(bundle).string();
  // For a bundle /x/A.component, the path /x/A.component/Contents/lib.so is shown as
  // Contents/lib.so. A result starting with ".." lies outside the bundle, and then the full path
  // is shown.
  return inside.empty() || inside.rfind("..", 0) == 0 ? path : inside;
}

// What is wrong with a file that should be a shared object; empty when its
// header says it is one.
std::string SharedObjectProblem(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return errno == ENOENT ? "is missing" : std::strerror(errno);
  if (!S_ISREG(status.st_mode)) return "is not a regular file";
  // Sixteen identification bytes and the two bytes of the file type that follow them, at the same
  // place in 32-bit and 64-bit files.
  unsigned char header[EI_NIDENT + 2] = {};
  // Without O_NONBLOCK the open could wait forever if the path had become a FIFO since the stat
  // above.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  const ssize_t got = ::read(fd, header, sizeof header);
  ::close(fd);
  // A failed read gives -1, which the signed comparison catches along with files that are too
  // short.
  if (got < static_cast<ssize_t>(sizeof header) || std::memcmp(header, ELFMAG, SELFMAG) != 0)
    return "is not a shared object (not an ELF file)";
  // The type is stored in the file's byte order, not the host's. The bytes 03 00 in a
  // little-endian file and 00 03 in a big-endian one both give 3, which is ET_DYN.
  const unsigned type = header[EI_DATA] == ELFDATA2MSB ? header[EI_NIDENT] << 8 | header[EI_NIDENT + 1]
                                                       : header[EI_NIDENT + 1] << 8 | header[EI_NIDENT];
  if (type != ET_DYN) return "is an ELF file but not a shared object";
  return {};
}

// Why the bundle's executable does not load, in plain words; empty when it loads.
std::string ExecutableProblem(CFBundleRef bundle, const std::string& bundlePath) {
  // A Copy call, so the URL is ours to release once the path is taken from it.
  CFURLRef url = CFBundleCopyExecutableURL(bundle);
  if (!url) return "Info.plist names no executable (CFBundleExecutable)";
  char path[PATH_MAX];
  const bool named = CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(path), sizeof path);
  CFRelease(url);
  if (!named) return "the executable's path is too long";
  const std::string what = "the bundle's executable " + ExecutableShown(path, bundlePath);
  // Checked before loading, since a missing file or a wrong type can be told more plainly than the
  // loader would.
  if (const std::string problem = SharedObjectProblem(path); !problem.empty()) return what + " " + problem;
  // This load is also what makes the later function lookup in Load work; the executable stays
  // loaded on success.
  if (CFBundleLoadExecutable(bundle)) return {};
  // The loader's own reason (another architecture, a missing library, ...).
  void* handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
  // The load failed a moment ago but works now, so there is no loader message to pass on.
  if (handle) {
    ::dlclose(handle);
    return what + " cannot be loaded";
  }
  // Has to follow the failed dlopen directly, as dlerror reports the latest error and clears it.
  const char* why = ::dlerror();
  std::string text = why ? why : "no reason given";
  // The loader tends to start its message with the path, which `what` already names: "/x/lib.so:
  // undefined symbol" is cut to "undefined symbol".
  if (const std::string prefix = std::string(path) + ": "; text.rfind(prefix, 0) == 0) text.erase(0, prefix.size());
  return what + " cannot be loaded: " + text;
}

}  // namespace

// The order matters: the unit is uninitialized before it is closed, closed before its component is
// unregistered, and the bundle holding its code is released last. Each step tests its own handle,
// so an object whose Load failed halfway is cleaned up as well.
HostedUnit::~HostedUnit() {
  if (mUnit) {
    if (mInitialized) AudioUnitUninitialize(mUnit);
    CloseComponent(mUnit);
  }
  if (mComponent) UnregisterComponent(mComponent);
  if (mBundle) CFRelease(mBundle);
}

// Stores each handle as soon as it has it and leaves cleanup after a failure to the destructor.
// Use it once per object, since it does not release handles from an earlier call.
bool HostedUnit::Load(const std::string& bundlePath, std::string& reason) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (!fs::exists(bundlePath, error)) {
    reason = std::strerror(ENOENT);
    return false;
  }
  if (!fs::is_regular_file(fs::path(bundlePath) / "Contents" / "Info.plist", error)) {
    reason = "not a component bundle (no Contents/Info.plist)";
    return false;
  }
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(
      nullptr, reinterpret_cast<const UInt8*>(bundlePath.c_str()), static_cast<CFIndex>(bundlePath.size()), true);
  if (!url) {
    reason = "cannot make a URL of the path";
    return false;
  }
  mBundle = CFBundleCreate(nullptr, url);
  CFRelease(url);
  if (!mBundle) {
    reason = "malformed Contents/Info.plist";
    return false;
  }

  // The component's description and entry name, from the AudioComponents
  // entry of Info.plist.
  CFTypeRef components = CFBundleGetValueForInfoDictionaryKey(mBundle, CFSTR("AudioComponents"));
  // The property list may hold any type under this key, so the type is checked before each cast.
  // Values from Get calls are borrowed from the bundle and are not released here.
  if (!components || CFGetTypeID(components) != CFArrayGetTypeID() ||
      CFArrayGetCount(static_cast<CFArrayRef>(components)) < 1) {
    reason = "Info.plist has no AudioComponents entry";
    return false;
  }
  // Only the first component of the bundle is used.
  CFTypeRef first = CFArrayGetValueAtIndex(static_cast<CFArrayRef>(components), 0);
  if (!first || CFGetTypeID(first) != CFDictionaryGetTypeID()) {
    reason = "Info.plist's AudioComponents entry is not a dictionary";
    return false;
  }
  CFDictionaryRef entryInfo = static_cast<CFDictionaryRef>(first);
  ComponentDescription description{};
  if (!ReadCode(CFDictionaryGetValue(entryInfo, CFSTR("type")), description.componentType) ||
      !ReadCode(CFDictionaryGetValue(entryInfo, CFSTR("subtype")), description.componentSubType) ||
      !ReadCode(CFDictionaryGetValue(entryInfo, CFSTR("manufacturer")), description.componentManufacturer)) {
    reason = "Info.plist's AudioComponents entry lacks a valid type, subtype or manufacturer";
    return false;
  }
  CFTypeRef entryName = CFDictionaryGetValue(entryInfo, CFSTR("factoryFunction"));
  if (!entryName || CFGetTypeID(entryName) != CFStringGetTypeID()) {
    reason = "Info.plist's AudioComponents entry names no entry function";
    return false;
  }
  // Besides checking, this loads the executable. On success it sets `reason` to an empty text.
  if (reason = ExecutableProblem(mBundle, bundlePath); !reason.empty()) return false;
  void* entry = CFBundleGetFunctionPointerForName(mBundle, static_cast<CFStringRef>(entryName));
  if (!entry) {
    reason = "the bundle's executable does not provide " + ToText(static_cast<CFStringRef>(entryName));
    return false;
  }
  mComponent = RegisterComponent(&description, reinterpret_cast<ComponentRoutineUPP>(entry), 0, nullptr, nullptr,
                                 nullptr);
  if (!mComponent) {
    reason = "the component could not be registered";
    return false;
  }
  ComponentInstance instance = nullptr;
  const OSErr opened = OpenAComponent(mComponent, &instance);
  if (opened != noErr || !instance) {
    reason = Status("opening the component", opened);
    return false;
  }
  // Set only once the component is open, so a non-null mUnit always needs closing.
  mUnit = instance;
  return true;
}

// Asks for the list of ids first, then for each id's info and value texts. Any failure there ends
// the reading with `out` partly filled, except that a parameter without texts is no error.
bool HostedUnit::ReadParameters(std::vector<HostParameter>& out, std::string& reason) {
  out.clear();
  UInt32 size = 0;
  Boolean writable = false;
  OSStatus status = AudioUnitGetPropertyInfo(mUnit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0,
                                             &size, &writable);
  if (status != noErr) {
    reason = Status("reading the parameter list", status);
    return false;
  }
  // The property's size is in bytes: 48 bytes of four-byte ids are 12 parameters.
  std::vector<AudioUnitParameterID> ids(size / sizeof(AudioUnitParameterID));
  size = static_cast<UInt32>(ids.size() * sizeof(AudioUnitParameterID));
  if (!ids.empty()) {
    status = AudioUnitGetProperty(mUnit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids.data(),
                                  &size);
    if (status != noErr) {
      reason = Status("reading the parameter list", status);
      return false;
    }
    // The second call reports how much it wrote; ids beyond that were never filled in and are
    // dropped.
    ids.resize(size / sizeof(AudioUnitParameterID));
  }

  for (AudioUnitParameterID id : ids) {
    AudioUnitParameterInfo info{};
    size = sizeof info;
    // For this property the element argument carries the parameter's id.
    status = AudioUnitGetProperty(mUnit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id, &info, &size);
    if (status != noErr) {
      reason = Status(("reading parameter " + std::to_string(id) + "'s info").c_str(), status);
      return false;
    }
    HostParameter p;
    p.mId = id;
    // Ends the fixed-size name even if the unit filled every byte of it, as the conversion to
    // std::string below reads up to a zero.
    info.name[sizeof info.name - 1] = '\0';
    p.mName = (info.flags & kAudioUnitParameterFlag_HasCFNameString) && info.cfNameString
                  ? ToText(info.cfNameString)
                  : std::string(info.name);
    p.mUnitName = ToText(info.unitName);
    // With this flag the strings are handed over to the caller, so they are released, but only
    // after both were copied above.
    if (info.flags & kAudioUnitParameterFlag_CFNameRelease) {
      if (info.cfNameString) CFRelease(info.cfNameString);
      if (info.unitName) CFRelease(info.unitName);
    }
    p.mMin = info.minValue;
    p.mMax = info.maxValue;
    p.mDefault = info.defaultValue;
    p.mUnit = info.unit;

    if (p.mUnit == kAudioUnitParameterUnit_Indexed || p.mUnit == kAudioUnitParameterUnit_Boolean) {
      // Value strings: the text for each value from 0 on.
      CFArrayRef strings = nullptr;
      size = sizeof strings;
      status = AudioUnitGetProperty(mUnit, kAudioUnitProperty_ParameterValueStrings, kAudioUnitScope_Global, id,
                                    &strings, &size);
      if (status == noErr && strings) {
        for (CFIndex j = 0; j < CFArrayGetCount(strings); ++j) {
          CFTypeRef text = CFArrayGetValueAtIndex(strings, j);
          // The index is the value, so the text at index 2 belongs to 2.0. An entry that is no
          // string is skipped without shifting the ones after it.
          if (text && CFGetTypeID(text) == CFStringGetTypeID())
            p.mTexts.push_back({ToText(static_cast<CFStringRef>(text)), static_cast<float>(j)});
        }
        CFRelease(strings);
      }
    } else {
      // Continuous parameters name only some values; the ends of the range
      // are where such names are found ("-Inf" for the bottom of a level).
      for (float value : {p.mMin, p.mMax}) {
        // The request holds a pointer to `value`, which therefore has to outlive the call below.
        AudioUnitParameterStringFromValue request{id, &value, nullptr};
        size = sizeof request;
        status = AudioUnitGetProperty(mUnit, kAudioUnitProperty_ParameterStringFromValue, kAudioUnitScope_Global,
                                      id, &request, &size);
        // A unit need not name its values, so failure just means there is no text for this end.
        if (status != noErr || !request.outString) continue;
        const std::string text = ToText(request.outString);
        CFRelease(request.outString);
        // Names like "-Inf" are kept, while a text such as "-60" says no more than the number and
        // is dropped.
        if (!text.empty() && !IsNumber(text)) p.mTexts.push_back({text, value});
      }
    }
    out.push_back(std::move(p));
  }
  return true;
}

// Rate, block size, formats and callback are all set while the unit is uninitialized, and
// AudioUnitInitialize comes after them. If a step fails, mInitialized stays false and the
// destructor skips the uninitialize.
bool HostedUnit::Prepare(double sampleRate, int maxFrames, std::string& reason) {
  if (mInitialized) {  // prepared again for a new rate
    AudioUnitUninitialize(mUnit);
    mInitialized = false;
  }
  Float64 rate = sampleRate;
  OSStatus status =
      AudioUnitSetProperty(mUnit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Global, 0, &rate, sizeof rate);
  if (status != noErr) {
    reason = Status("setting the sample rate", status);
    return false;
  }
  UInt32 frames = static_cast<UInt32>(maxFrames);
  status = AudioUnitSetProperty(mUnit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &frames,
                                sizeof frames);
  if (status != noErr) {
    reason = Status("setting the block size", status);
    return false;
  }
  // Both sides run in stereo whatever the file holds; SupplyInput spreads a mono source over two
  // channels.
  const AudioStreamBasicDescription format = au::FloatStreamFormat(sampleRate, 2);
  for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
    status = AudioUnitSetProperty(mUnit, kAudioUnitProperty_StreamFormat, scope, 0, &format, sizeof format);
    if (status != noErr) {
      reason = Status(scope == kAudioUnitScope_Input ? "setting the input format" : "setting the output format",
                      status);
      return false;
    }
  }
  // The unit keeps the address of mInput as the callback's context, so this object must not move
  // while the unit is open.
  AURenderCallbackStruct callback{&HostedUnit::SupplyInput, &mInput};
  status = AudioUnitSetProperty(mUnit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &callback,
                                sizeof callback);
  if (status != noErr) {
    reason = Status("setting the input callback", status);
    return false;
  }
  // Room for two channels of the largest block, 1024 floats for 512 frames, allocated here so that
  // the callback never has to.
  mInput.mScratch.assign(2 * static_cast<size_t>(maxFrames), 0.0f);
  mMaxFrames = maxFrames;
  status = AudioUnitInitialize(mUnit);
  if (status != noErr) {
    reason = Status("initializing the component", status);
    return false;
  }
  mInitialized = true;
  UInt32 size = sizeof mRenderProc;
  // FastDispatch gives the unit's render function for direct calls. It is optional, so an error or
  // an unexpected size only means falling back to AudioUnitRender.
  if (AudioUnitGetProperty(mUnit, kAudioUnitProperty_FastDispatch, kAudioUnitScope_Global, kAudioUnitRenderSelect,
                           &mRenderProc, &size) != noErr || size != sizeof mRenderProc)
    mRenderProc = nullptr;
  mStorage = mRenderProc ? GetComponentInstanceStorage(mUnit) : nullptr;
  // The direct function takes the instance's storage as its first argument and is useless without
  // it, so the two are kept or dropped together.
  if (!mStorage) mRenderProc = nullptr;
  return true;
}

bool HostedUnit::GetParameter(uint32_t id, float& value, std::string& reason) {
  AudioUnitParameterValue read = 0;
  const OSStatus status = AudioUnitGetParameter(mUnit, id, kAudioUnitScope_Global, 0, &read);
  if (status != noErr) {
    reason = Status(("reading parameter " + std::to_string(id)).c_str(), status);
    return false;
  }
  // Written only on success; after a failure the caller's value is unchanged.
  value = read;
  return true;
}

bool HostedUnit::SetParameter(uint32_t id, float value, std::string& reason) {
  // The last argument is the frame offset within the block, here its start.
  const OSStatus status = AudioUnitSetParameter(mUnit, id, kAudioUnitScope_Global, 0, value, 0);
  if (status != noErr) {
    reason = Status(("setting parameter " + std::to_string(id)).c_str(), status);
    return false;
  }
  return true;
}

// `offset` counts frames from the start of the next block to be rendered, so events are sent
// before the Render call they belong to.
bool HostedUnit::SendMidi(uint8_t status, uint8_t data1, uint8_t data2, uint32_t offset, std::string& reason) {
  const OSStatus result = MusicDeviceMIDIEvent(mUnit, status, data1, data2, offset);
  if (result != noErr) {
    reason = Status("sending MIDI", result);
    return false;
  }
  return true;
}

// Called by the unit from within Render. It fills the unit's planar buffers from the interleaved
// block that Render put in mInput, and any error returned here goes back to the unit.
OSStatus HostedUnit::SupplyInput(void* context, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                                 UInt32 frames, AudioBufferList* list) {
  InputBlock& input = *static_cast<InputBlock*>(context);
  // The source holds only mFrames frames, so a request for more would read past its end.
  if (!list || frames > input.mFrames || list->mNumberBuffers == 0) return paramErr;
  // The unit's own buffers where it gives them, else ours.
  const UInt32 bytes = frames * static_cast<UInt32>(sizeof(float));
  for (UInt32 j = 0; j < list->mNumberBuffers; ++j) {
    AudioBuffer& buffer = list->mBuffers[j];
    if (buffer.mData && buffer.mDataByteSize < bytes) return paramErr;
    if (!buffer.mData) {
      // Scratch is split by the frames asked for: with 512, buffer 0 starts at 0 and buffer 1 at
      // 512. There is no room for a third, so further buffers must bring their own memory.
      if (j >= 2 || input.mScratch.size() < 2 * static_cast<size_t>(frames)) return paramErr;
      buffer.mData = input.mScratch.data() + j * frames;
    }
    buffer.mDataByteSize = bytes;
  }
  float* left = static_cast<float*>(list->mBuffers[0].mData);
  // A unit that asks for one channel gets the left one; the right goes to
  // the scratch's second half, which that buffer list leaves unused.
  const bool two = list->mNumberBuffers > 1;
  float* right = two ? static_cast<float*>(list->mBuffers[1].mData) : input.mScratch.data() + frames;
  const InterleavedInput& source = input.mSource;
  int32_t replaced = 0;
  if (source.mChannels == 2) {
    // Needed when the unit brought its own single buffer, since the check in the loop ran only for
    // buffers without memory.
    if (!two && input.mScratch.size() < 2 * static_cast<size_t>(frames)) return paramErr;
    replaced = ToPlanar(source.mSamples, source.mLayout, 2, source.mScale, frames, left, right);
  } else {
    replaced = ToPlanar(source.mSamples, source.mLayout, 1, source.mScale, frames, left, left);
    if (two) std::memcpy(right, left, bytes);  // mono: both channels alike
  }
  // Adds up over all blocks; nothing here resets it.
  input.mReplaced += replaced;
  // With a mono source and a single buffer, `right` points at scratch that was not filled, so the
  // observer gets the left channel twice.
  if (input.mObserver) ObserveInput(input, frames, left, source.mChannels == 1 && !two ? left : right);
  // Buffers beyond two repeat the second channel.
  for (UInt32 j = 2; j < list->mNumberBuffers; ++j) std::memcpy(list->mBuffers[j].mData, right, bytes);
  return noErr;
}

// The samples behind `input` must stay valid until this returns, because the unit reads them
// through SupplyInput during the call. `frames` must not exceed the maxFrames given to Prepare.
bool HostedUnit::Render(double sampleTime, uint32_t frames, const InterleavedInput& input, void* out,
                        SampleLayout outLayout, float outScale, std::string& reason) {
  // All three fields have to be set before the unit is called, as the callback reads them.
  mInput.mSource = input;
  mInput.mFrames = frames;
  mInput.mSampleTime = sampleTime;

  // No data: the unit renders into its own buffers, read from there below.
  StereoBufferList storage;
  AudioBufferList* list = storage.List();
  list->mNumberBuffers = 2;
  for (int k = 0; k < 2; ++k) {
    list->mBuffers[k].mNumberChannels = 1;
    list->mBuffers[k].mDataByteSize = frames * static_cast<UInt32>(sizeof(float));
    list->mBuffers[k].mData = nullptr;
  }
  AudioTimeStamp time{};
  time.mSampleTime = sampleTime;
  // Tells the unit that only the sample time is filled in, not the host time or the other fields.
  time.mFlags = kAudioTimeStampSampleTimeValid;
  AudioUnitRenderActionFlags flags = 0;
  // Both ways take the same arguments apart from the first: storage for the direct call, the
  // instance otherwise.
  const OSStatus status = mRenderProc ? mRenderProc(mStorage, &flags, &time, 0, frames, list)
                                      : AudioUnitRender(mUnit, &flags, &time, 0, frames, list);
  if (status != noErr) {
    reason = Status("rendering", status);
    return false;
  }
  const float* left = static_cast<const float*>(list->mBuffers[0].mData);
  const float* right = static_cast<const float*>(list->mBuffers[1].mData);
  const UInt32 bytes = frames * static_cast<UInt32>(sizeof(float));
  // The pointers went in null, so the unit must have put its own buffers there, each with at least
  // frames times four bytes.
  if (!left || !right || list->mBuffers[0].mDataByteSize < bytes || list->mBuffers[1].mDataByteSize < bytes) {
    reason = "the unit returned no output buffers";
    return false;
  }
  if (mShaper) {
    // The shaped planes go only to `out`; the observer below is given the unit's own output.
    const OutputShaper::Planes shaped = mShaper->Apply(left, right, frames);
    FromPlanar(shaped.mLeft, shaped.mRight, frames, outLayout, outScale, out);
  } else {
    FromPlanar(left, right, frames, outLayout, outScale, out);
  }
  if (mInput.mObserver) {
    // The trace is read right after the block it belongs to, and only if there is an observer to
    // receive it. By now `out` is already written, so a failure here returns false with the audio
    // in place.
    if (mGainTrace && !ReadGainTrace(frames, reason)) return false;
    Observe(sampleTime, frames, left, right);
  }
  return true;
}

// Null turns observing off; both the callback and Render test for it.
void HostedUnit::SetObserver(RenderObserver* observer) { mInput.mObserver = observer; }

// Call it after Prepare, since the trace buffer is sized from mMaxFrames.
bool HostedUnit::EnableGainTrace(std::string& reason) {
  const UInt32 on = 1;
  const OSStatus status =
      AudioUnitSetProperty(mUnit, kPluginAUProperty_GainTrace, kAudioUnitScope_Global, 0, &on, sizeof on);
  if (status != noErr) {
    // A unit that does not know the property gets its own message, as that is a missing feature
    // rather than a failed call.
    reason = status == kAudioUnitErr_InvalidProperty ? "the component does not report its gain (no gain trace)"
                                                     : Status("turning the gain trace on", status);
    return false;
  }
  // One gain value per frame, shared by both channels.
  mGain.assign(static_cast<size_t>(mMaxFrames), 0.0f);
  mGainTrace = true;
  return true;
}

bool HostedUnit::ReadGainTrace(uint32_t frames, std::string& reason) {
  // Goes in as the buffer's capacity and comes back as the bytes written.
  UInt32 size = static_cast<UInt32>(mGain.size() * sizeof(float));
  const OSStatus status = AudioUnitGetProperty(mUnit, kPluginAUProperty_GainTraceFrames, kAudioUnitScope_Global, 0,
                                               mGain.data(), &size);
  if (status != noErr) {
    reason = Status("reading the gain trace", status);
    return false;
  }
  // A short block must give a short trace: 100 frames are exactly 400 bytes. Anything else would
  // pair gains with the wrong frames.
  if (size != frames * sizeof(float)) {
    reason = "the component's gain trace does not match the block it rendered";
    return false;
  }
  return true;
}

// Reports the output half of a block. The input half went out earlier, so an observer gets two
// calls with the same sample time, input first. The pointers lead into the unit's buffers and the
// reused trace buffer, so an observer must copy what it wants to keep.
void HostedUnit::Observe(double sampleTime, uint32_t frames, const float* left, const float* right) {
  RenderedBlock block;
  block.mSampleTime = sampleTime;
  block.mFrames = frames;
  block.mOut[0] = left;
  block.mOut[1] = right;
  block.mGain = mGainTrace ? mGain.data() : nullptr;
  mInput.mObserver->Rendered(block);
}

// Works from the InputBlock alone because SupplyInput, its caller, is static and has no HostedUnit
// at hand. It leaves the output and gain fields alone, which is how the two calls can be told
// apart.
void HostedUnit::ObserveInput(const InputBlock& input, uint32_t frames, const float* left, const float* right) {
  RenderedBlock block;
  block.mSampleTime = input.mSampleTime;
  block.mFrames = frames;
  block.mIn[0] = left;
  block.mIn[1] = right;
  input.mObserver->Rendered(block);
}
