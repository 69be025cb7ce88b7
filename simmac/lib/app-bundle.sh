# The simulated Mac's app bundles, for the fixture scripts (sourced).

# Writes FOLDER/NAME.app: an Info.plist, the executable NAME and the terminal command COMMAND in
# Contents/Resources/bin, each printing its name and VERSION.
make_app_bundle() { # folder name identifier version minimum-macos command
    local app=$1/$2.app name=$2 identifier=$3 version=$4 minimum=$5 command=$6
    mkdir -p "$app/Contents/MacOS" "$app/Contents/Resources/bin"
    cat >"$app/Contents/Info.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>CFBundleExecutable</key>
	<string>$name</string>
	<key>CFBundleIdentifier</key>
	<string>$identifier</string>
	<key>CFBundleName</key>
	<string>$name</string>
	<key>CFBundlePackageType</key>
	<string>APPL</string>
	<key>CFBundleShortVersionString</key>
	<string>$version</string>
	<key>LSMinimumSystemVersion</key>
	<string>$minimum</string>
</dict>
</plist>
PLIST
    printf '#!/bin/sh\necho "%s %s"\n' "$name" "$version" >"$app/Contents/MacOS/$name"
    printf '#!/bin/sh\necho "%s %s"\n' "$command" "$version" >"$app/Contents/Resources/bin/$command"
    chmod 755 "$app/Contents/MacOS/$name" "$app/Contents/Resources/bin/$command"
}
