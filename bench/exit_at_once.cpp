// A main program that ends as soon as it starts.
int main() { return 0; }
