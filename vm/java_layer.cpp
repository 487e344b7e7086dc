// libjava.so: present under the core library's name, so that the JDK's own
// libraries that depend on it by that name load. It holds nothing itself: the
// virtual machine layer loads the real core library beside it.
