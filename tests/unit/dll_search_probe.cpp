// A DLL with a name of the tests' own that lies only beside the unit tests' exe:
// whether LoadLibraryW finds it by name shows whether that folder is searched.
extern "C" __declspec(dllexport) int OrvantisSearchProbe() { return 7; }
