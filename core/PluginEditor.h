// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The editor as the plug-in base sees it.  The graphics host of the editor
// framework implements this; the base owns the object it is handed and deletes
// it first when it is destroyed.  Keeping it abstract here lets the core stay
// below the editor framework.

class PluginEditor {
public:
  virtual ~PluginEditor() = default;
  // Pushes a parameter's value to every control bound to it.  value is the
  // normalised position when normalized is true, otherwise the real value.
  virtual void UpdateParameterControls(int paramIndex, double value, bool normalized) = 0;
  // Creates the drawing surfaces once the controls are in place.
  virtual void CreateSurfaces() = 0;
  // The system version as 0xMMmb (0x1075 for 10.7.5) as the window layer
  // reports it; the Audio Unit adapter offers its Cocoa view only from 0x1050
  // on.  0: the layer has no Cocoa view to offer (the default).
  virtual int GetUserOSVersion() { return 0; }
};
