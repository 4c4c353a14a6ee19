#include <windows.h>

#include "app/ZelborinApp.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int showCommand) {
    // Using the application object here links it in; AfxWinMain runs its life.
    theApp.m_hInstance = instance;
    return AfxWinMain(instance, showCommand);
}
