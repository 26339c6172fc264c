// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "apps/editor/NsmClient.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#ifdef QUILLON_HAVE_LIBLO
#include <lo/lo.h>
#endif

// Runs the client's side of a session over OSC: announce, wait to be opened, then answer saves.
// Open registers the handlers, announces the program and receives messages until an open, a
// refusal or the deadline; Opened then reports how starting went, and Poll serves the later
// messages. The handlers only record what arrived in State, and they run inside the receive calls
// of Open and Poll, on the caller's thread, so State needs no lock. An unset NSM_URL and an empty
// one both count as no manager.
std::string NsmClient::UrlFromEnvironment() {
  const char* url = std::getenv("NSM_URL");
  return url && *url ? url : std::string();
}

#ifdef QUILLON_HAVE_LIBLO

namespace {

constexpr int kErrorGeneral = -1;  // NSM's ERR_GENERAL
// "At once", as liblo's LO_TT_IMMEDIATE (a C compound literal) says it.
constexpr lo_timetag kImmediately{0U, 1U};

// A text argument; liblo's arguments may lie unaligned for its union, so the
// string is read through a plain character pointer.
std::string Text(lo_arg** argv, const char* types, int i, int argc) {
  // A missing argument or one of another type reads as empty, which callers treat as not given.
  return i < argc && types[i] == 's' ? std::string(reinterpret_cast<const char*>(argv[i])) : std::string();
}

}  // namespace

// Its address is handed to liblo as the handlers' context, so it lives on the heap and must not
// move while the server exists.
struct NsmClient::State {
  lo_server server = nullptr;
  lo_address manager = nullptr;
  bool announced = false;
  bool openAsked = false;
  bool saveAsked = false;
  std::string error;
  std::string pathPrefix, clientId;

  ~State() {
    if (manager) lo_address_free(manager);
    if (server) lo_server_free(server);
  }

  void Reply(const char* path, const std::string& message) {
    // Sent from the server's own socket, so the manager sees the port this client listens on.
    lo_send_from(manager, server, kImmediately, "/reply", "ss", path, message.c_str());
  }
  void Error(const char* path, const std::string& message) {
    lo_send_from(manager, server, kImmediately, "/error", "sis", path, kErrorGeneral, message.c_str());
  }

  // Only the session manager named in NSM_URL is heard: another program on
  // the machine sending to our port must not choose where the settings go.
  // A UDP port is held by one server, so the sender's port tells it apart.
  bool FromManager(lo_message message) const {
    const lo_address source = lo_message_get_source(message);
    const char* from = source ? lo_address_get_port(source) : nullptr;
    const char* expected = lo_address_get_port(manager);
    return from && expected && std::strcmp(from, expected) == 0;
  }

  static int OnReply(const char*, const char* types, lo_arg** argv, int argc, lo_message message, void* self) {
    auto* state = static_cast<State*>(self);
    if (state->FromManager(message) && Text(argv, types, 0, argc) == "/nsm/server/announce") state->announced = true;
    return 0;
  }
  static int OnError(const char*, const char* types, lo_arg** argv, int argc, lo_message message, void* self) {
    auto* state = static_cast<State*>(self);
    // The arguments are path, code and text, the same order Error sends, so the text is at index
    // 2.
    if (state->FromManager(message) && Text(argv, types, 0, argc) == "/nsm/server/announce")
      state->error = "the session manager refused the program: " + Text(argv, types, 2, argc);
    return 0;
  }
  static int OnOpen(const char*, const char* types, lo_arg** argv, int argc, lo_message message, void* self) {
    auto* state = static_cast<State*>(self);
    if (!state->FromManager(message)) return 0;
    state->pathPrefix = Text(argv, types, 0, argc);
    state->clientId = Text(argv, types, 2, argc);
    state->openAsked = true;
    return 0;
  }
  static int OnSave(const char*, const char*, lo_arg**, int, lo_message message, void* self) {
    auto* state = static_cast<State*>(self);
    // Only noted here; Poll does the saving once the queue is empty.
    if (state->FromManager(message)) state->saveAsked = true;
    return 0;
  }
};

NsmClient::NsmClient() = default;
NsmClient::~NsmClient() = default;

bool NsmClient::Open(const std::string& url, double seconds, std::string& reason) {
  mState = std::make_unique<State>();
  State& s = *mState;
  // A null port lets liblo pick a free one.
  s.server = lo_server_new_with_proto(nullptr, LO_UDP, nullptr);
  s.manager = lo_address_new_from_url(url.c_str());
  if (!s.server || !s.manager) {
    reason = "cannot reach the session manager at NSM_URL " + url;
    return false;
  }
  // The null type string accepts any arguments, so these two handlers check types through Text;
  // the two below are matched by liblo against their exact signature.
  lo_server_add_method(s.server, "/reply", nullptr, &State::OnReply, &s);
  lo_server_add_method(s.server, "/error", nullptr, &State::OnError, &s);
  lo_server_add_method(s.server, "/nsm/client/open", "sss", &State::OnOpen, &s);
  lo_server_add_method(s.server, "/nsm/client/save", "", &State::OnSave, &s);
  lo_send_from(s.manager, s.server, kImmediately, "/nsm/server/announce", "sssiii", "Quillon", ":",
               "quillon-editor", 1, 2, static_cast<int>(getpid()));
  // The steady clock keeps the wait unaffected by changes to the system time. Each receive waits
  // 100 ms at most, so the deadline can be overrun by about that much.
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!s.openAsked && s.error.empty() && std::chrono::steady_clock::now() < until)
    lo_server_recv_noblock(s.server, 100);
  // An open with an empty client name or path is as useless as none and fails too; a refusal's own
  // text takes precedence as the reason.
  if (!s.error.empty() || !s.openAsked || s.clientId.empty() || s.pathPrefix.empty()) {
    reason = !s.error.empty() ? s.error : "the session manager at " + url + " did not open the program";
    return false;
  }
  mClientId = s.clientId;
  // A prefix of "/s/ed" gives "/s/ed.state".
  mStatePath = s.pathPrefix + ".state";
  return true;
}

void NsmClient::Opened(bool ok, const std::string& message) {
  if (!mState) return;
  if (ok)
    mState->Reply("/nsm/client/open", message);
  else
    mState->Error("/nsm/client/open", message);
}

void NsmClient::Poll(const std::function<bool(std::string&)>& save) {
  if (!mState) return;
  // Takes everything waiting without blocking the window's loop; several saves in one batch lead
  // to one save and one reply.
  while (lo_server_recv_noblock(mState->server, 0) > 0) {
  }
  if (!mState->saveAsked) return;
  mState->saveAsked = false;
  std::string reason;
  if (save(reason))
    mState->Reply("/nsm/client/save", "saved");
  else
    mState->Error("/nsm/client/save", reason);
}

#else  // built without liblo

// Empty, but it must be a complete type for unique_ptr to destroy it in the destructor below.
struct NsmClient::State {};

NsmClient::NsmClient() = default;
NsmClient::~NsmClient() = default;

// Never creates mState; the reason tells the user why.
bool NsmClient::Open(const std::string&, double, std::string& reason) {
  reason = "this build of quillon-editor has no session management (it needs liblo)";
  return false;
}

void NsmClient::Opened(bool, const std::string&) {}
void NsmClient::Poll(const std::function<bool(std::string&)>&) {}

#endif
