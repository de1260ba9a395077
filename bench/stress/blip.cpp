// The short-lived program of the stress script: started hundreds of times a second, it ends at once.

int main() {
    return 0;
}
