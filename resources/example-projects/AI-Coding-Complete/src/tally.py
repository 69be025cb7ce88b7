"""Counts words in a text."""

from collections import Counter


def word_counts(text: str) -> Counter:
    return Counter(word.strip(".,!?;:").lower() for word in text.split() if word.strip(".,!?;:"))


def most_common(text: str, count: int = 3) -> list[tuple[str, int]]:
    return word_counts(text).most_common(count)
