// vsync_recorder.cpp - preloaded (LD_PRELOAD) into the gallery by its test:
// records every vertical-sync request the program makes of the library, one
// line a request ("1" on, "0" off) appended to the file $VSYNC_RECORD, and
// passes the request on. The request shows even where the display cannot
// honour it (a virtual display has no swap control; the library then only
// says "Setting vertical sync not supported").

#include <SFML/Graphics/RenderWindow.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

extern "C" void sfRenderWindow_setVerticalSyncEnabled(sfRenderWindow* renderWindow, sfBool enabled)
{
    using Real = void (*)(sfRenderWindow*, sfBool);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "sfRenderWindow_setVerticalSyncEnabled"));
    const char* path = std::getenv("VSYNC_RECORD");
    if (path && *path)
    {
        const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0)
        {
            const char line[2] = {enabled == sfTrue ? '1' : '0', '\n'};
            const ssize_t written = write(fd, line, sizeof line);
            (void)written;
            close(fd);
        }
    }
    if (real)
        real(renderWindow, enabled);
}
