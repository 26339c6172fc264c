#pragma once
// Which graphics host an editor is built on.  An editor asks for its host here
// rather than naming a class: the program or bundle that carries a window
// layer installs that layer's factory, and everything else (tests, tools that
// draw the editor off screen) gets the headless host.

class GraphicsHost;
class PluginBase;

using GraphicsHostFactory = GraphicsHost* (*)(PluginBase* plug, int width, int height, int refreshFPS);

// Installs the factory for hosts made from now on; null restores the headless host.
void SetGraphicsHostFactory(GraphicsHostFactory factory);
// A new host from the installed factory (the caller owns it).
GraphicsHost* NewPlatformGraphicsHost(PluginBase* plug, int width, int height, int refreshFPS);
