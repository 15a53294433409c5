/* Watches the X server's screen from outside the programs under test: reads one pixel of the
 * root window, and presses keys through the XTest extension. One command a line on standard
 * input, one answer a line on standard output; times are CLOCK_MONOTONIC seconds, the clock of
 * Python's time.monotonic().
 *
 *   wait X Y RRGGBB TIMEOUT_MS          -> "at SECONDS" once the pixel shows the colour
 *   key KEYNAME X Y RRGGBB TIMEOUT_MS   -> "took MILLISECONDS" from the key press to the colour
 *   pixel X Y                           -> "colour RRGGBB"
 * A colour that does not show in time answers "timeout RRGGBB" with the last colour seen. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { poll_interval_ns = 500000 };

static double now_seconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static int channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1UL) == 0) ++shift;
  return (int)((pixel & mask) >> shift);
}

/* The root window's pixel at (x, y) as 0xRRGGBB, or -1 when it cannot be read. */
static long read_pixel(Display* display, int x, int y) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == NULL) return -1;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  const long colour = ((long)channel(pixel, image->red_mask) << 16) |
                      ((long)channel(pixel, image->green_mask) << 8) |
                      (long)channel(pixel, image->blue_mask);
  XDestroyImage(image);
  return colour;
}

/* Exact: GTK's own window background (f6f5f4) is one step from the bootstrap page's. */
static int matches(long colour, long wanted) {
  return colour == wanted;
}

/* Polls until the colour shows; its time, or a negative value with *last set on time-out. */
static double wait_for(Display* display, int x, int y, long wanted, long timeout_ms, long* last) {
  const double deadline = now_seconds() + (double)timeout_ms / 1000.0;
  const struct timespec pause = {0, poll_interval_ns};
  for (;;) {
    const long colour = read_pixel(display, x, y);
    const double seen = now_seconds();
    *last = colour;
    if (matches(colour, wanted)) return seen;
    if (seen > deadline) return -1.0;
    nanosleep(&pause, NULL);
  }
}

static void answer_timeout(long last) {
  printf("timeout %06lx\n", last < 0 ? 0L : last);
}

int main(void) {
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fputs("screen_probe: cannot open the display\n", stderr);
    return 1;
  }
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    fputs("screen_probe: the X server has no XTest extension\n", stderr);
    return 1;
  }
  char line[256];
  while (fgets(line, sizeof line, stdin) != NULL) {
    char verb[16] = "", key[64] = "";
    int x = 0, y = 0;
    unsigned long colour = 0;
    long timeout_ms = 0, last = -1;
    if (sscanf(line, "wait %d %d %lx %ld", &x, &y, &colour, &timeout_ms) == 4) {
      const double at = wait_for(display, x, y, (long)colour, timeout_ms, &last);
      if (at < 0) {
        answer_timeout(last);
      } else {
        printf("at %.6f\n", at);
      }
    } else if (sscanf(line, "key %63s %d %d %lx %ld", key, &x, &y, &colour, &timeout_ms) == 5) {
      const KeySym symbol = XStringToKeysym(key);
      const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
      if (code == 0) {
        printf("error unknown key %s\n", key);
      } else {
        const double pressed = now_seconds();
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XFlush(display);
        const double at = wait_for(display, x, y, (long)colour, timeout_ms, &last);
        if (at < 0) {
          answer_timeout(last);
        } else {
          printf("took %.3f\n", (at - pressed) * 1000.0);
        }
      }
    } else if (sscanf(line, "%15s %d %d", verb, &x, &y) == 3 && strcmp(verb, "pixel") == 0) {
      printf("colour %06lx\n", read_pixel(display, x, y) & 0xffffffL);
    } else {
      printf("error unknown command\n");
    }
    fflush(stdout);
  }
  XCloseDisplay(display);
  return 0;
}
