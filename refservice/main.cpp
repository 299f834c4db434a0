// Replaced by the reference service.
int main() { return 1; }
