// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// What a plug-in declares about itself, whatever host interface serves it:
// names, codes, version, channel configurations and flags.  Each host adapter
// takes from it what its host needs (the Audio Unit adapter the bundle
// identifier and the view class, the LV2 adapter the URI).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One factory preset: a name and the parameter values it sets, as (parameter
// index, value) pairs in the parameters' own units.  Parameters it does not
// list keep their defaults, so each preset is a whole set of values.
struct PresetDeclaration {
  std::string name;
  std::vector<std::pair<int, double>> values;
};

struct PluginDescription {
  int numParams = 0;
  std::string channelIO;          // "in-out" pairs separated by single spaces, e.g. "2-2"
  int numPresets = 0;
  std::string effectName;
  std::string productName;
  std::string manufacturerName;
  int32_t version = 0;            // major << 16 | minor << 8 | patch
  int32_t uniqueID = 0;           // four-character plug-in code
  int32_t manufacturerID = 0;     // four-character maker code
  int32_t latency = 0;            // samples
  bool receivesMidi = false;
  bool usesStateChunks = false;
  bool isInstrument = false;
  std::string bundleID;           // reverse-domain identifier of the plug-in's bundle
  std::string editorViewClass;    // class name of the editor's view factory
  std::string uri;                // the plug-in's URI, under the maker's domain
  std::string makerHomepage;      // the maker's web address
  std::string licenseURI;         // the licence the plug-in is released under, as a URI
  std::string summary;            // what the plug-in does, in a sentence or two, for a host's documentation
  // The factory library, in the order hosts list it.  The plug-in's
  // constructor makes them (PluginBase::MakeFactoryPresets) once its
  // parameters are defined; numPresets gives the slots for them.
  std::vector<PresetDeclaration> factoryPresets;
};
