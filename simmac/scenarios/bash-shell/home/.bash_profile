# Set by the user long ago
export BASH_SILENCE_DEPRECATION_WARNING=1
export EDITOR=nano
