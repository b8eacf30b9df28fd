// What the platform layer offers the viewer, in three topic headers: win32.h (types, messages,
// window and GL context calls), forms.h (components, forms, timer, dialogs, application) and
// graphics.h (images and their readers); text.h (text over a frame) serves the overlay and
// pngwriter.h (a frame as a PNG file) SaveFrame.
// Implemented on Qt 6 in platform/*.cpp, the readers without Qt; no other folder includes Qt or
// talks to X. Test seams are in platform_testing.h.
//
// Implemented:
//  - forms whose whole client area is an OpenGL surface, one top-level window each, placed
//    and sized from the form's resource (TFormResource), scaled from its PixelsPerInch, or
//    without one 640 x 480 logical pixels cascaded from the screen's middle (SetClientWidth/
//    Height, SetLeft/SetTop);
//  - the messages WM_SIZE, WM_PAINT (also on request: TForm::Invalidate), WM_CLOSE,
//    WM_SHOWWINDOW (on showing only), WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN and WM_SYSKEYUP (a
//    key with Alt held and Ctrl not), WM_SYSCOMMAND (the user's maximise, minimise, restore),
//    the mouse buttons with their double clicks, WM_MOUSEMOVE and WM_MOUSEWHEEL (small wheel
//    deltas summed into whole notches of 120), in device pixels;
//  - one pixel format (RGB, 8 bits a channel, double-buffered, 16-bit depth or more), wgl*
//    contexts on QOpenGLContext (compatibility profile), SwapBuffers;
//  - TTimer, ShowMessage, MessageBox (OK, OK/Cancel, Yes/No/Cancel, Yes/No; four icons), the
//    application's error box, Screen's size;
//  - TForm::Release, and caFree from OnClose on a form other than the main one, which
//    releases it;
//  - TBitmap (BMP) and TJPEGImage (JPEG) readers of our own, TCanvas::Draw as a plain copy;
//  - text measured, rasterised by Qt and drawn over a frame (text.h), for TKalvo's overlay.
// Not implemented:
//  - WM_SIZING is defined, and a form may handle it, but it is never sent; nor is WM_CHAR;
//  - TCloseAction caMinimize acts like caHide, and so does caFree on the main form (the
//    application destroys it at shutdown);
//  - TBitmap stores 32-bit pixels whatever PixelFormat says; forms have no child controls.
#pragma once

#include "forms.h"
#include "graphics.h"
#include "pngwriter.h"
#include "win32.h"
