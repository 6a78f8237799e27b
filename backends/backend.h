#pragma once
// A backend implements the platform's interfaces, and their names (handles, results, the
// device's constants) are its own vocabulary: every namespace under backends sees them
// unqualified.
namespace platform {}

namespace backends {
using namespace platform;
}  // namespace backends
