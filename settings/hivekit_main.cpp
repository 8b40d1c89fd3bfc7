// Hivekit: prints or changes one of the kit's settings, chosen by the name it is started under.

#include "settings/hivekit.h"

int main(int argc, char** argv) { return hivekit::RunHivekit(argc, argv); }
