// shader_made.h - what a program drawn by a shader of its own does when the
// shader could not be made: say so once, and leave the window blank.
#pragma once

#include <SFML/Graphics/Types.h>

// True when the shader exists. When it does not (the system runs no
// shaders, or a stage does not compile) one line says so on the error
// stream and the answer is false: the program then keeps its window open
// and closable, but sets no uniform and draws nothing, since every call on
// the missing shader would make the library print a warning of its own,
// a few hundred lines a second.
bool shaderMade(const sfShader* shader);
