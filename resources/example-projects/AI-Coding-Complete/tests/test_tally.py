import unittest

from src.tally import most_common, word_counts


class TallyTest(unittest.TestCase):
    def test_counts_words_without_punctuation_or_case(self):
        self.assertEqual(word_counts("Hello, hello world!")["hello"], 2)

    def test_most_common_comes_first(self):
        self.assertEqual(most_common("a b a c a b", 2), [("a", 3), ("b", 2)])


if __name__ == "__main__":
    unittest.main()
