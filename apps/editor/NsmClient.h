// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Session management through NSM, the protocol of the Non Session Manager
// that RaySession and Agordejo speak over OSC (liblo).  When the manager
// starts the program it sets NSM_URL; the program announces itself and
// waits for the manager's "open", which gives the JACK client's name and
// the path the session keeps the program's settings under.  From then on
// the settings are saved when the manager says "save" (and not at exit: the
// session's files change only when the user saves the session), and the
// manager ends the program with SIGTERM.

#include <functional>
#include <memory>
#include <string>

class NsmClient {
public:
  NsmClient();
  ~NsmClient();
  NsmClient(const NsmClient&) = delete;
  NsmClient& operator=(const NsmClient&) = delete;

  // NSM_URL, or empty when no session manager started the program.
  static std::string UrlFromEnvironment();

  // Announces the program to the manager at `url` and waits up to
  // `seconds` for it to open the program.  False with a reason.
  bool Open(const std::string& url, double seconds, std::string& reason);

  // What the manager's open gave: the JACK client's name, and the file the
  // settings are kept in (the session's path for the program + ".state").
  const std::string& ClientId() const { return mClientId; }
  const std::string& StatePath() const { return mStatePath; }

  // Tells the manager whether the program could open (its sound started).
  void Opened(bool ok, const std::string& message);

  // The window's loop, often: answers the manager's messages; `save` keeps
  // the settings, false with a reason.
  void Poll(const std::function<bool(std::string&)>& save);

private:
  struct State;
  std::unique_ptr<State> mState;
  std::string mClientId, mStatePath;
};
