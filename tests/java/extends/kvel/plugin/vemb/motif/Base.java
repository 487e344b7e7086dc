package kvel.plugin.vemb.motif;

/** The superclass of the test entry class; the test leaves it out of the class path. */
public class Base {}
