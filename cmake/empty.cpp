// Placeholder so a target without sources of its own still builds.
