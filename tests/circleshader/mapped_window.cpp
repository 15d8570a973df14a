// mapped_window.cpp - see mapped_window.h.
#include "mapped_window.h"

#include "harness.h"

#include <stdexcept>
#include <string>

unsigned long waitForMappedWindow(const char* name, double timeoutSeconds)
{
    const std::optional<harness::Window> found = harness::waitForTopLevelWindow(
        [&](const harness::Window& w) { return harness::classNameOf(w) == name; }, timeoutSeconds, 0.0005);
    // An empty result means the timeout ran out; throwing here keeps the dereference below valid,
    // so a caller gets either a found window's id or an exception.
    if (!found)
        throw std::runtime_error(std::string("no window of ") + name + " appeared");
    return found->id();
}
