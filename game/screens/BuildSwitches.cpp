#include "screens/BuildSwitches.h"

bool multipleUsers = false;
bool livesEnabled = false;
bool portalsVersion = false;
bool analyticsEnabled = false;
bool showSplash = false;
bool showConnectScene = false;
