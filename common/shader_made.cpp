// shader_made.cpp - see shader_made.h.
#include "shader_made.h"

#include <cstdio>

static const char* const NoShaderMessage =
    "The shader could not be made (this system runs no shaders, or it does not compile): "
    "the window stays blank until it is closed.";

// Tests only the pointer and remembers nothing: each call with NULL prints again, so call once and
// keep the answer.
bool shaderMade(const sfShader* shader)
{
    if (shader != NULL)
        return true;
    std::fprintf(stderr, "%s\n", NoShaderMessage);
    return false;
}
