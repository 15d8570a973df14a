// peer.cpp - the bare peer of the fragment programs, for the frame
// benchmark: GLFW, a plain OpenGL 2.1 context in the same 800 x 600 window,
// swap interval 0, the very same stage texts (linked from showcase/ and cut
// out of circleshader/), the same uniforms in the same order and one
// window-sized quad per frame. No library in between: what is left is the
// cost of the GPU work itself.
//   bench_peer PROGRAM      tunnel, balls, plasma, fire, voronoi, clouds or
//                           circleshader; the close button ends it

#include "circleshader_texts.h"
#include "disc.h"
#include "showcase.h"

#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <GLFW/glfw3.h>

// From GLFW's native access (glfw3native.h, which would also want the
// XRandR headers for these two declarations alone).
extern "C" Display* glfwGetX11Display(void);
extern "C" GLXWindow glfwGetGLXWindow(GLFWwindow* window);

#include <cstdio>
#include <cstring>

// Xlib's None would hide MouseEncoding::None.
#undef None

// settings
static const int Width = 800;
static const int Height = 600;
static const char* const Title = "bench peer";

// disc.cpp builds its colour with this one CSFML call; the peer gives it
// here so that it needs no CSFML library at all.
extern "C" sfColor sfColor_fromRGBA(sfUint8 red, sfUint8 green, sfUint8 blue, sfUint8 alpha)
{
    return sfColor{red, green, blue, alpha};
}

struct Named
{
    const char* name;
    const ShowcaseProgram* program;     // NULL: circleshader
};

static const Named Programs[] = {
    {"tunnel", &Tunnel}, {"balls", &Balls}, {"plasma", &Plasma}, {"fire", &Fire},
    {"voronoi", &Voronoi}, {"clouds", &Clouds}, {"circleshader", NULL},
};

static GLuint compile(GLenum kind, const char* text);
static GLuint link(const char* vertexText, const char* fragmentText);
static void drawQuad();

int main(int argc, char** argv)
{
    // Start-up
    //--------------------------------------------------------------------------
    const Named* chosen = NULL;
    for (const Named& named : Programs)
        if (argc == 2 && std::strcmp(argv[1], named.name) == 0)
            chosen = &named;
    if (!chosen)
    {
        std::fprintf(stderr, "usage: bench_peer tunnel|balls|plasma|fire|voronoi|clouds|circleshader\n");
        return 2;
    }
    const ShowcaseProgram* program = chosen->program;

    if (!glfwInit())
        return 1;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    glfwWindowHint(GLFW_DEPTH_BITS, 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    GLFWwindow* window = glfwCreateWindow(Width, Height, Title, NULL, NULL);
    if (!window)
        return 1;
    glfwMakeContextCurrent(window);
    glfwSwapInterval(0);
    if (program && program->cursorHidden)
        glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);

    // The showcase stages come alone (the fixed pipeline places the quad);
    // circleshader brings its vertex stage too.
    const GLuint shader = program ? link(NULL, program->fragmentText)
                                  : link(CircleshaderVertexText, CircleshaderFragmentText);
    if (!shader)
        return 1;
    glUseProgram(shader);
    glEnable(GL_BLEND);                 // alpha blending, as both hosts draw
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    const GLint resolution = glGetUniformLocation(shader, "resolution");
    const GLint mouseAt = glGetUniformLocation(shader, "mouse");
    const GLint timeAt = glGetUniformLocation(shader, "time");
    const GLint colourAt = glGetUniformLocation(shader, "CircleColor");
    const GLint radiusAt = glGetUniformLocation(shader, "Radius");
    const GLint positionAt = glGetUniformLocation(shader, "Position");
    if (program)
        glUniform2f(resolution, float(Width), float(Height));

    Display* display = glfwGetX11Display();
    const GLXDrawable drawable = glfwGetGLXWindow(window);
    glfwSetTime(0.0);                   // "time" counts from just before the first frame

    // Frame loop
    //--------------------------------------------------------------------------
    while (!glfwWindowShouldClose(window))
    {
        // Events
        glfwPollEvents();

        // Update
        if (program)
        {
            const float seconds = float(glfwGetTime());
            const bool takesMouse = program->mouse != MouseEncoding::None;
            float mx = 0, my = 0;
            if (takesMouse)
            {
                double x, y;
                glfwGetCursorPos(window, &x, &y);
                mx = float(x);
                my = float(y);
                if (program->mouse == MouseEncoding::Normalised)
                {
                    mx = float(x / Width);
                    my = float(1.0 - y / Height);
                }
            }
            if (takesMouse && program->order == UniformOrder::MouseFirst)
                glUniform2f(mouseAt, mx, my);
            glUniform1f(timeAt, seconds);
            if (takesMouse && program->order == UniformOrder::TimeFirst)
                glUniform2f(mouseAt, mx, my);
        }
        else
        {
            const Disc disc = nextDisc();
            glUniform4f(colourAt, disc.colour.r / 255.f, disc.colour.g / 255.f, disc.colour.b / 255.f,
                        disc.colour.a / 255.f);
            glUniform1f(radiusAt, disc.radius);
            glUniform2f(positionAt, disc.centre.x, disc.centre.y);
        }

        // Draw
        drawQuad();

        // Display
        // NOTE: glXSwapBuffers itself rather than glfwSwapBuffers, which
        // calls it through a pointer it looked up: the preloaded swap tap
        // then counts this peer's frames exactly as it counts the programs'.
        glXSwapBuffers(display, drawable);
    }

    // Shutdown
    //--------------------------------------------------------------------------
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}

//------------------------------------------------------------------------------
// Procedures
//------------------------------------------------------------------------------

static GLuint compile(GLenum kind, const char* text)
{
    const GLuint stage = glCreateShader(kind);
    glShaderSource(stage, 1, &text, NULL);
    glCompileShader(stage);
    GLint ok = GL_FALSE;
    glGetShaderiv(stage, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char log[2048];
        glGetShaderInfoLog(stage, sizeof log, NULL, log);
        std::fprintf(stderr, "bench_peer: the stage does not compile:\n%s\n", log);
        return 0;
    }
    return stage;
}

static GLuint link(const char* vertexText, const char* fragmentText)
{
    const GLuint shader = glCreateProgram();
    if (vertexText)
    {
        const GLuint vertex = compile(GL_VERTEX_SHADER, vertexText);
        if (!vertex)
            return 0;
        glAttachShader(shader, vertex);
    }
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentText);
    if (!fragment)
        return 0;
    glAttachShader(shader, fragment);
    glLinkProgram(shader);
    GLint ok = GL_FALSE;
    glGetProgramiv(shader, GL_LINK_STATUS, &ok);
    return ok ? shader : 0;
}

// The whole window, identity matrices, texture coordinates in pixels from
// (0, 0) at the top-left corner to (800, 600) at the bottom-right, as the
// programs' window-sized sprite carries them.
static void drawQuad()
{
    static const GLfloat corners[] = {-1, 1, 1, 1, -1, -1, 1, -1};
    static const GLfloat pixels[] = {0, 0, float(Width), 0, 0, float(Height), float(Width), float(Height)};
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, corners);
    glTexCoordPointer(2, GL_FLOAT, 0, pixels);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}
