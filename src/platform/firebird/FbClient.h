#pragma once

#include <QString>
#include <vector>

namespace Firebird {
class IMaster;
}

// The Firebird client library is loaded at run time, not linked: a workstation without it
// gets a message naming the places looked at instead of the loader's refusal to start, and
// the client the suite installed is found where the suite puts it.
namespace FbClient {

// One place to look. An empty path with a reason is a place that offered nothing (no
// registered instance); a bare file name asks the system's own search.
struct Candidate {
  QString description;
  QString path;
  QString reason;
};

// fbclient.dll on Windows, libfbclient.so.2 elsewhere.
QString FileName();

// Beside the program; on Windows then the folder of the default Firebird instance
// (HKLM\SOFTWARE\Firebird Project\Firebird Server\Instances, DefaultInstance); then the
// system's search path.
std::vector<Candidate> DefaultCandidates();

struct LoadResult {
  Firebird::IMaster* master = nullptr;
  QString error;  // when master is null: every place with why it failed, and what to do
};

// The first candidate that loads and has fb_get_master_interface. A library once loaded is
// never unloaded: the client keeps threads and objects until the process ends.
LoadResult LoadFrom(const std::vector<Candidate>& candidates);

// The process's client, loaded once from DefaultCandidates(): empty when it is there,
// otherwise the message (again on every call).
QString Load();

// The client's master interface; EFirebirdError with Load()'s message when there is none.
Firebird::IMaster* Master();

}  // namespace FbClient
